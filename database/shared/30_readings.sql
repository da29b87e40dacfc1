-- Reports of the devices and their daily totals, written by the collection
-- server. Recent reports stay in watermeter_log; the server moves reports
-- older than 31 days (744 hours, the client's cut between the two) into
-- watermeter_log_history, which has the same columns.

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
