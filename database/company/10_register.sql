-- Register of one company: areas, blocks and customers (one row per meter;
-- an account when charge_id is set). Runs with the company schema as the
-- default database, on a freshly created schema.

create table building (
  id                int not null auto_increment,
  name              varchar(64) not null,
  address           varchar(255) null,
  region            varchar(64) null,
  read_freq         int not null default 0,         -- 0 monthly, 1 odd months, 2 even months, 3 in acceptance
  isvalid           int not null default 1,
  is_check          int null default 0,             -- 1 accepted
  checktime         datetime null,
  checkman          varchar(64) null,
  primary key (id),
  unique key building_name (name)
) engine=InnoDB;

create table house (
  id                int not null auto_increment,
  building_id       int not null,
  name              varchar(64) not null,
  isvalid           int not null default 1,
  is_check          int null default 0,
  checktime         datetime null,
  checkman          varchar(64) null,
  primary key (id),
  unique key house_name (building_id, name)
) engine=InnoDB;

-- Readings are integers in meter units (rate units make a ton); money is
-- yuan with two decimals. A column whose comment starts with "money:" is
-- changed by the money procedures only: the client account may neither
-- insert nor update it, nor delete a row of the table (see
-- database/README.md, "Rights"). The table has no ton or node_updatetime column:
-- those come from the device, and a statement combines "customer.*" with
-- daily rows renamed to those names.
create table customer (
  id                int not null auto_increment,
  charge_id         varchar(32) null,               -- payment number; empty: a free meter
  watermeter_mac    bigint unsigned not null,
  watermeter_logic  varchar(20) character set utf8mb4 collate utf8mb4_bin not null,
  basetable_id      varchar(64) null,
  serialno          varchar(32) null,
  name              varchar(64) null,
  mobile            varchar(32) null,
  phone             varchar(32) null,
  cardnumber        varchar(32) null,
  address           varchar(255) null,
  install_position  varchar(64) null,
  meter_reader_no   varchar(32) null,
  memo              varchar(255) null,
  email             varchar(128) null,
  name2             varchar(64) null,
  cardnumber2       varchar(32) null,
  mobile2           varchar(32) null,
  building_id       int not null default 0,         -- <= 0: no area
  house_id          int not null default 0,         -- 0: no block
  buildtime         datetime null,                  -- account opened
  inserttime        datetime null,                  -- meter installed
  persons           int not null default 1,
  payments_id       int not null default 0,         -- price group
  payment_type      int not null default 0,         -- 0 post-paid, 1..4 prepaid kinds
  reserve1          int null default 0,             -- 1 collective invoice
  metertype         int null default 0,             -- 0 ordinary, 1 area master meter, 2 other
  rate              int not null default 100,       -- meter units per ton
  rate1             int not null default 1,         -- second scale of the monthly statistics
  caliber           int null default 15,
  model             varchar(64) null,
  has_switch        int not null default 0,
  flowlimitalarm    int not null default 0,
  save_money        decimal(12,2) not null default 0 comment 'money: balance; negative is debt',
  sumcharge         decimal(12,2) not null default 0 comment 'money: total topped up',
  sum_charge_tons   decimal(12,2) not null default 0 comment 'money: tons bought',
  curperiodmoney    decimal(12,2) not null default 0 comment 'money: money used in the current period',
  curperiodcharge   decimal(12,2) not null default 0 comment 'money: last top-up',
  chargetime        datetime null,                      -- time of the last top-up
  exchangeinits     decimal(12,2) not null default 0,   -- money carried in by meter exchanges
  exchange_meter_sum bigint not null default 0,         -- old final - new initial readings, summed
  month_start_ton   bigint not null default 0,          -- reading at the last settlement
  last_ton          bigint not null default 0,
  last_ton_date     datetime null,
  auto_updatetime   datetime null,                      -- last settlement
  balanceperiod     varchar(6) null,                    -- last settled period "yyyyMM"
  is_check          int null default 0,
  checkman          varchar(64) null,
  checktime         datetime null,
  wwpaccountid      varchar(64) null,
  -- two accounts never share a payment number; free meters ('' or NULL) are
  -- left out of the key
  charge_key        varchar(32) as (nullif(charge_id, '')) persistent invisible,
  primary key (id),
  unique key customer_meter (watermeter_mac),
  unique key customer_charge_key (charge_key),
  key customer_charge (charge_id),
  key customer_logic (watermeter_logic),
  key customer_area (building_id, house_id, charge_id),
  key customer_house (house_id),
  key customer_mobile (mobile),
  key customer_base (basetable_id),
  key customer_serial (serialno),
  key customer_name (name),
  key customer_group (payments_id),
  key customer_type (metertype)
) engine=InnoDB;

-- Rows of customers whose meters were returned or whose accounts were
-- deleted, as they stood, with the time of removal in buildtime (the
-- returned-meter list filters on it) and who removed them. Balances leave
-- the register through this table, so only the removing procedure writes it.
create table customer_bak like customer;
alter table customer_bak comment = 'ledger: removed accounts as they stood',
  modify id int not null,
  drop primary key,
  drop index customer_meter,
  drop index customer_charge_key,
  drop column charge_key,
  drop index customer_area,
  drop index customer_house,
  drop index customer_mobile,
  drop index customer_base,
  drop index customer_serial,
  drop index customer_name,
  drop index customer_group,
  drop index customer_type,
  add column bak_id int not null auto_increment first,
  add column orig_buildtime datetime null,
  add column workno varchar(64) null,
  add column ctrluser varchar(64) null,
  add primary key (bak_id),
  add key customer_bak_time (buildtime),
  add key customer_bak_id (id);

-- Master meter to sub-meter relation (customer ids).
create table meter_relate (
  summeter_id       int not null,
  sonmeter_id       int not null,
  operator          varchar(64) null,
  operatortime      datetime null default current_timestamp,
  primary key (summeter_id, sonmeter_id),
  key meter_relate_son (sonmeter_id)
) engine=InnoDB;

-- Company counters: a single row with id 1.
create table selfparams (
  id                int not null,
  lastchargeid      varchar(32) null,               -- last payment number given out
  primary key (id)
) engine=InnoDB;

-- Company header data for receipts and the messaging quota; one row.
create table company_info (
  id                int not null default 1,
  companyname       varchar(128) null,
  address           varchar(255) null,
  telephone         varchar(64) null,
  servicephone      varchar(64) null,
  bankname          varchar(128) null,
  bankaccount       varchar(64) null,
  taxno             varchar(64) null,
  receipttitle      varchar(128) null,
  memo              varchar(255) null,
  remains           int not null default 0,         -- remaining SMS quota
  SmsTitle          varchar(64) null,               -- SMS signature
  primary key (id)
) engine=InnoDB;
