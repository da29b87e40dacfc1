-- Prices, top-ups and settlements. Money in yuan (two decimals); step
-- prices in fen per ton; step thresholds in whole tons.
--
-- A table whose comment starts with "ledger:" is written by the money
-- procedures only: the installer gives the client account no right to
-- insert, update or delete its rows (see database/README.md, "Rights").

create table paymentgroups (
  id                int not null auto_increment,
  name              varchar(64) not null,
  in_using          int not null default 0,         -- the default group (at most one)
  settle_period     int not null default 0,         -- 0..5
  daysumlimit       int not null default 0,         -- average daily tons allowed; 0 none
  memo              varchar(255) null,
  startstyle        int not null default 0,
  startton          int not null default 0,
  startdate         date null,
  balancedate       date null,
  editdate          date null,
  username          varchar(64) null,
  primary key (id)
) engine=InnoDB;

-- Dated price schemes of a group; the scheme in force at a moment is the
-- newest one whose startdate..enddate covers it.
create table payments (
  id                int not null auto_increment,
  groupid           int not null,
  name              varchar(64) null,
  valid_step        int not null default 1,         -- 1..5
  ton_step1         int not null default 0,
  ton_step2         int not null default 0,
  ton_step3         int not null default 0,
  ton_step4         int not null default 0,
  ton_step5         int not null default 0,
  rate_step1        int not null default 0,
  rate_step2        int not null default 0,
  rate_step3        int not null default 0,
  rate_step4        int not null default 0,
  rate_step5        int not null default 0,
  an_money          decimal(12,2) not null default 10,  -- notify threshold
  overdraft_money   decimal(12,2) not null default 0,   -- stop threshold
  other_money       decimal(12,2) not null default 0,
  reserve3          decimal(12,2) not null default 0,   -- minimum fee per period
  startdate         datetime not null,
  enddate           datetime not null,
  in_using          int not null default 0,
  editdate          datetime null,
  primary key (id),
  key payments_group (groupid, startdate, enddate)
) engine=InnoDB;

-- Sub-items of a scheme's step prices; per step they add up to the step rate.
create table paymentsdetail (
  payments_id       int not null,
  subindex          int not null,                   -- from 0
  subname           varchar(64) not null,
  step1price        int not null default 0,
  step2price        int not null default 0,
  step3price        int not null default 0,
  step4price        int not null default 0,
  step5price        int not null default 0,
  primary key (payments_id, subindex)
) engine=InnoDB;

-- The money ledger: every top-up, refund and correction is one row. workno
-- is the work number the client made for the request; a repeated call with
-- the same number finds its row instead of writing a second one.
create table payment_log (
  id                int not null auto_increment,
  customer_id       int not null,
  change_money      decimal(12,2) not null,         -- negative: refund
  change_ton        decimal(12,2) not null default 0,
  change_datetime   datetime not null default current_timestamp,
  paystyle          int not null default 0,         -- 0 cash .. 5 make-up water
  save_money        decimal(12,2) null,             -- balance before
  userid            int null,                       -- operator; 99999 online channel
  username          varchar(64) null,
  nickname          varchar(64) null,
  trade_no          varchar(64) null,
  memo              varchar(255) null,
  resrate_step5     int null,
  workno            varchar(64) null,
  primary key (id),
  unique key payment_log_workno (workno),
  key payment_log_customer (customer_id, change_datetime),
  key payment_log_time (change_datetime),
  key payment_log_user (userid, change_datetime)
) engine=InnoDB comment='ledger: top-ups, refunds and corrections';

-- Settlement records: one per customer, period and settlement kind.
create table billing (
  id                int not null auto_increment,
  customer_id       int not null,
  period            varchar(6) not null,            -- "yyyyMM"
  reserve1          int not null default 0,         -- settlement kind
  billing_datetime  datetime not null,
  ton               decimal(12,2) null,             -- reading at settlement
  month_start_ton   decimal(12,2) null,             -- reading at the previous settlement
  lastbilldate      datetime null,
  payment_ton       decimal(12,2) null,             -- consumption
  payment_money     decimal(12,2) not null default 0,
  other_money       decimal(12,2) not null default 0,
  save_money        decimal(12,2) null,
  curperiodcharge   decimal(12,2) null,
  payments_id       int null,
  paymentitem_id    int null,
  payment_type      int null,
  username          varchar(64) null,
  primary key (id),
  unique key billing_period (customer_id, period, reserve1),
  key billing_customer_time (customer_id, billing_datetime),
  key billing_time (billing_datetime),
  key billing_period_kind (period, reserve1)
) engine=InnoDB comment='ledger: settled water use';

-- Settlement runs.
create table period_balance (
  id                int not null auto_increment,
  balance_period    varchar(6) null,
  balance_style     int not null default 0,
  balance_state     int not null default 0,         -- 0 entered, 1 started, 2 done
  username          varchar(64) null,
  otherstyle        int not null default 0,
  addtime           datetime null default current_timestamp,
  starttime         datetime null,
  endtime           datetime null,
  executeres        varchar(255) null,
  optype            int not null default 0,
  primary key (id),
  key period_balance_time (optype, addtime)
) engine=InnoDB;
