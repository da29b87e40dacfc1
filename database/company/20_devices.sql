-- The company's own concentrators and collectors.

create table jizhongqi_customer (
  jizhongqi_id      int not null,                   -- tarn.jizhongqi_info.id
  alias             varchar(64) null,
  install_pos       varchar(128) null,
  install_date      date null,
  phonenumber       varchar(32) null,               -- SIM card number
  charge_start      datetime null,                  -- SIM service period
  charge_end        datetime null,
  memo              varchar(255) null,
  is_check          int null default 0,
  checktime         datetime null,
  checkman          varchar(64) null,
  primary key (jizhongqi_id)
) engine=InnoDB;

-- A collector belongs to one concentrator; adding it to a second one must fail.
create table collector_customer (
  collector_id      bigint unsigned not null,       -- decimal address
  jizhongqi_id      int not null,
  alias             varchar(64) null,
  install_pos       varchar(128) null,
  install_date      date null,
  memo              varchar(255) null,
  primary key (collector_id),
  key collector_customer_hub (jizhongqi_id, collector_id)
) engine=InnoDB;

-- Meters wired behind a collector, one row per position; writing an
-- occupied position replaces it ("on duplicate key update").
create table collector_watermeter (
  collector_id      bigint unsigned not null,
  wmindex           int not null,
  wmmac_addr        bigint unsigned not null,
  add_date          datetime null default current_timestamp,
  primary key (collector_id, wmindex),
  key collector_watermeter_meter (wmmac_addr)
) engine=InnoDB;
