-- Devices known to the collection server: meters, collectors, NB modules and
-- concentrators (hubs), and which hub hears which meter.
--
-- Addresses are 64-bit unsigned numbers stored in decimal; the hexadecimal
-- text operators type is conv(x,10,16) of them. Statements join these tables
-- with company tables without qualifying every column, so names such as id,
-- house_id, is_check, watermeter_logic or jizhongqi_id must not appear in
-- watermeter_info, and jizhongqi_watermeter must not carry meter columns.

create table if not exists watermeter_info (
  mac_addr          bigint unsigned not null,
  serialno          varchar(32) null,               -- the vendor's custom number
  company_id        int not null default 0,         -- 0: not assigned to a company
  vendor_id         int not null default 0,
  devicetype        int not null default 0,         -- 51 card-system meter, 89 collector
  ton               bigint not null default 0,      -- latest reading, meter units
  tonoffset         bigint not null default 0,      -- accumulated correction of NB meters
  switch_status     int null default 1,             -- 0 closed, 1 not in place, 2 open
  pin_status        int null default 0,
  battery           int null,
  bw                int null,
  factor            int null,
  preamble          int null,
  freq_rx           int null,
  freq_tx           int null,
  waittime          int null,                       -- reporting interval, s
  version           int null,
  rssi              int null,
  rssi_count        int null,
  node_updatetime   datetime null,                  -- time of the latest report
  server_updatetime date null,
  addtime           datetime null default current_timestamp,
  primary key (mac_addr),
  key watermeter_info_company (company_id, devicetype),
  key watermeter_info_serial (serialno, company_id)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

-- Stored configuration of NB meters as the server last learned it.
create table if not exists watermeter_cfg (
  mac_addr          bigint unsigned not null,
  ipaddr            varchar(64) null,
  heartinterval     int null,
  readmetercfg      varchar(32) null,               -- hexadecimal text, at most 8 bytes
  valvefixcfg       varchar(32) null,               -- hexadecimal text, at most 13 bytes
  rate              int null,
  `offset`          int null,
  TestThreshold     int null,
  flowuplimit       int null,
  updatetime        datetime null default current_timestamp on update current_timestamp,
  primary key (mac_addr)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

-- Dial pictures of camera meters, stored in numbered pieces of hexadecimal text.
create table if not exists watermeter_otherinfo (
  mac_addr          bigint unsigned not null,
  picframes         int not null default 0,
  lasttime          varchar(32) null,
  picfield0 mediumtext null,  picfield1 mediumtext null,  picfield2 mediumtext null,  picfield3 mediumtext null,
  picfield4 mediumtext null,  picfield5 mediumtext null,  picfield6 mediumtext null,  picfield7 mediumtext null,
  picfield8 mediumtext null,  picfield9 mediumtext null,  picfield10 mediumtext null, picfield11 mediumtext null,
  picfield12 mediumtext null, picfield13 mediumtext null, picfield14 mediumtext null, picfield15 mediumtext null,
  picfield16 mediumtext null, picfield17 mediumtext null, picfield18 mediumtext null, picfield19 mediumtext null,
  picfield20 mediumtext null, picfield21 mediumtext null, picfield22 mediumtext null, picfield23 mediumtext null,
  picfield24 mediumtext null, picfield25 mediumtext null, picfield26 mediumtext null, picfield27 mediumtext null,
  picfield28 mediumtext null, picfield29 mediumtext null, picfield30 mediumtext null, picfield31 mediumtext null,
  primary key (mac_addr)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

-- Concentrators (hubs), and one row per NB-IoT module. For a hub mac_addr is
-- its 15-character address; for an NB module it is the platform's device
-- identifier and iccid is the meter's hexadecimal address (equal to the
-- customer's watermeter_logic, compared exactly).
create table if not exists jizhongqi_info (
  id                int not null auto_increment,
  mac_addr          varchar(64) not null,
  iccid             varchar(32) character set utf8mb4 collate utf8mb4_bin null,
  iccid2            varchar(32) null,               -- SIM IMSI
  version           int null,                       -- module or platform variant
  company_id        int not null default 0,         -- 0: not assigned
  rssi              int null,
  msg_count_max     int null,
  uart_msg_count    int null,
  voltage           decimal(8,2) null,
  freq_rx           int null,
  freq_tx           int null,
  bw                int null,
  factor            int null,
  preamble          int null,
  mcc               int null,
  mnc               int null,
  lac               int null,
  cell_id           bigint null,
  node_updatetime   datetime null,
  server_updatetime date null,
  addtime           datetime null default current_timestamp,
  primary key (id),
  unique key jizhongqi_info_mac (mac_addr),
  key jizhongqi_info_iccid (iccid),
  key jizhongqi_info_company (company_id)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

-- Which hub heard which meter, when, and how well. One row per pair, updated
-- in place by the collection server.
create table if not exists jizhongqi_watermeter (
  jizhongqi_id      int not null,
  watermeter_mac    bigint unsigned not null,
  rssi              int null,
  node_updatetime   datetime null,
  server_updatetime date null,
  primary key (jizhongqi_id, watermeter_mac),
  key jizhongqi_watermeter_meter (watermeter_mac, node_updatetime)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

-- A relation counts as online when the hub heard the meter within a day.
create or replace view jizhongqi_watermeter_online_view as
select jizhongqi_id, watermeter_mac, rssi, node_updatetime, server_updatetime,
       if(node_updatetime > now() - interval 1 day, 1, 0) as is_online
from jizhongqi_watermeter;
