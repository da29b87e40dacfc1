-- Reports of the devices and their daily totals, written by the collection
-- server. Recent reports stay in watermeter_log; the nightly event
-- watermeter_log_archive (end of this file) moves reports older than 31 days
-- (744 hours, the client's cut between the two) into watermeter_log_history,
-- which has the same columns.

create table if not exists watermeter_log (
  id                bigint not null auto_increment,
  mac_addr          bigint unsigned not null,
  jizhongqi_id      int null,                       -- hub that carried the report
  ton               bigint null,
  switch_status     int null,
  pin_status        int null,
  waittime          int null,
  freq_rx           int null,                       -- pressure or receive frequency
  freq_tx           int null,                       -- temperature x256, transmit frequency or battery
  battery           int null,
  bw                int null,
  rssi              int null,
  alias             varchar(32) null,               -- collection server that took the report
  node_updatetime   datetime not null,
  server_updatetime date null,
  -- a report written twice (same device, same time) is one row: the
  -- writers use "on duplicate key update"
  primary key (mac_addr, node_updatetime),
  unique key watermeter_log_id (id)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

create table if not exists watermeter_log_history (
  id                bigint not null,
  mac_addr          bigint unsigned not null,
  jizhongqi_id      int null,
  ton               bigint null,
  switch_status     int null,
  pin_status        int null,
  waittime          int null,
  freq_rx           int null,
  freq_tx           int null,
  battery           int null,
  bw                int null,
  rssi              int null,
  alias             varchar(32) null,
  node_updatetime   datetime not null,
  server_updatetime date null,
  primary key (mac_addr, node_updatetime),
  key watermeter_log_history_id (id)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

-- One row per device and day (ifstop 0), plus the day rows of hand-entered
-- readings (ifstop 2), which must not replace the counted row of that day.
-- A day's use is endton - ifnull(startton,0). Statements join this table with
-- customer and the customer views unqualified: it must not carry customer
-- column names (id, name, rate, building_id, ...).
create table if not exists meter_daylog (
  meter_macaddr     bigint unsigned not null,
  usedate           date not null,
  ifstop            int not null default 0,
  startton          bigint null,
  endton            bigint null,
  company_id        int not null default 0,
  primary key (meter_macaddr, usedate, ifstop),
  key meter_daylog_day (ifstop, usedate)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

-- The archive event scans the recent reports by time.
create index if not exists watermeter_log_time on watermeter_log (node_updatetime);

-- Moves the reports older than `cut` to the archive: the copy and the delete
-- of one batch are one transaction, so a report is always in one store or
-- both, never in neither. A report already archived (the same device and
-- time) takes the recent store's values. Batches of a day's worth keep the
-- transactions and their locks short on a busy server; the cut is fixed by
-- the caller, so a batch never chases reports that age while it runs.
delimiter $$
create or replace procedure archive_watermeter_log(in cut datetime)
  sql security invoker
  modifies sql data
begin
  declare batch_end datetime;
  declare oldest datetime;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;
  select min(node_updatetime) into oldest from watermeter_log;
  while oldest is not null and oldest < cut do
    set batch_end = least(cut, oldest + interval 1 day);
    start transaction;
    insert into watermeter_log_history (id, mac_addr, jizhongqi_id, ton, switch_status, pin_status, waittime,
      freq_rx, freq_tx, battery, bw, rssi, alias, node_updatetime, server_updatetime)
    select id, mac_addr, jizhongqi_id, ton, switch_status, pin_status, waittime, freq_rx, freq_tx, battery, bw,
           rssi, alias, node_updatetime, server_updatetime
    from watermeter_log
    where node_updatetime < batch_end
    on duplicate key update id = values(id), jizhongqi_id = values(jizhongqi_id), ton = values(ton),
      switch_status = values(switch_status), pin_status = values(pin_status), waittime = values(waittime),
      freq_rx = values(freq_rx), freq_tx = values(freq_tx), battery = values(battery), bw = values(bw),
      rssi = values(rssi), alias = values(alias), server_updatetime = values(server_updatetime);
    delete from watermeter_log where node_updatetime < batch_end;
    commit;
    select min(node_updatetime) into oldest from watermeter_log;
  end while;
end$$
delimiter ;

-- Every night the reports older than 744 hours, the client's cut, move.
create or replace event watermeter_log_archive
  on schedule every 1 day starts timestamp(current_date + interval 1 day, '02:30:00')
  on completion preserve
  comment 'moves reports older than 744 hours to watermeter_log_history'
  do call archive_watermeter_log(now() - interval 744 hour);
