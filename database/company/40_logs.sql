-- Logs and records of the company.

-- Control and change log per customer.
create table customer_log (
  id                int not null auto_increment,
  customer_id       int not null,
  ctrlinfo          varchar(1024) null,
  memo              varchar(255) null,
  ctrluser          varchar(64) null,
  oldmac_addr       bigint unsigned null,
  ctrltime          datetime not null default current_timestamp,
  ctrltype          int not null default 0,
  primary key (id),
  key customer_log_customer (customer_id, ctrltime),
  key customer_log_time (ctrltime)
) engine=InnoDB;

-- Operator action log (workno: operator name or batch number).
create table error_log (
  id                int not null auto_increment,
  workno            varchar(64) null,
  errormemo         varchar(1024) null,
  errorid           int not null default 0,
  edittime          datetime not null default current_timestamp,
  primary key (id),
  key error_log_time (edittime),
  key error_log_code (errorid, edittime)
) engine=InnoDB;

-- Abnormal readings and how they were dealt with.
create table except_log (
  id                int not null auto_increment,
  customer_id       int not null,
  mac_addr          bigint unsigned null,
  lastreaddata      bigint null,
  lasttime          datetime null,
  reserve1          bigint null,                    -- reading to verify
  realdate          datetime null,
  reason            varchar(255) null,
  ctrluser          varchar(64) null,
  writetime         datetime not null default current_timestamp,
  isdealed          int not null default 0,         -- 0 open, 1 dealt with
  dealdate          datetime null,
  realreaddata      bigint null,
  dealuser          varchar(64) null,
  dealcontent       varchar(255) null,
  writedealuser     varchar(64) null,
  primary key (id),
  key except_log_customer (customer_id),
  key except_log_open (isdealed, customer_id),
  key except_log_time (writetime)
) engine=InnoDB;

-- Balance notifications sent to customers (written by the messaging service).
create table notify_log (
  id                int not null auto_increment,
  watermeter_mac    bigint unsigned not null,
  editdate          date not null,
  edittime          datetime null default current_timestamp,
  notify_type       int null,
  curperiodmoney    decimal(12,2) null,
  an_money          decimal(12,2) null,
  overdraft_money   decimal(12,2) null,
  save_money        decimal(12,2) null,
  notify_state      int null,
  primary key (id),
  key notify_log_day (editdate),
  key notify_log_meter (watermeter_mac, editdate)
) engine=InnoDB;

-- Manual reading checks.
create table meterreadcheck (
  id                int not null auto_increment,
  mac_addr          bigint unsigned not null,
  WriteTime         datetime null,
  UpdateTime        datetime null,
  MeterReadData     bigint null,
  MeterReador       varchar(64) null,
  SynchroLasttime   datetime null,
  SynchroLastTon    bigint null,
  SynchroDataTime   datetime null,
  isSynchroData     int not null default 0,
  isenddeal         int not null default 0,
  primary key (id),
  key meterreadcheck_meter (mac_addr),
  key meterreadcheck_time (UpdateTime),
  key meterreadcheck_state (isenddeal)
) engine=InnoDB;

-- Meter exchanges; addresses in decimal.
create table meter_exchange_log (
  id                int not null auto_increment,
  customer_id       int not null,
  oldmac_addr       bigint unsigned null,
  oldlastton        bigint null,
  oldupdatetime     datetime null,
  newmac_addr       bigint unsigned null,
  newfirstton       bigint null,
  newupdatetime     datetime null,
  exchangedate      datetime null,
  primary key (id),
  key meter_exchange_log_customer (customer_id, id),
  key meter_exchange_log_date (exchangedate)
) engine=InnoDB;

-- Messages sent through the SMS relay.
create table sms_log (
  id                int not null auto_increment,
  sid               varchar(64) null,
  memo              varchar(255) null,
  counts            int not null default 0,
  sendtime          datetime not null default current_timestamp,
  primary key (id),
  key sms_log_time (sendtime)
) engine=InnoDB;
