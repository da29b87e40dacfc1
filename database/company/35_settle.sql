-- Settlement runs and deleted payments: what the money procedures of
-- procedures/80_settle.sql keep beside the tables of 30_billing.sql.

-- The run that wrote (or last accumulated into) a settlement record; NULL
-- for a customer settled on its own.
alter table billing add column run_id int null after username,
  add key billing_run (run_id);

-- A run's date for "all kinds" (each customer's own period is taken from
-- it), its work number (a repeated registration finds its run), and its
-- progress: the last customer committed and the counts so far, so a run
-- stopped half-way resumes after the last customer it committed.
alter table period_balance
  add column perioddate date null after balance_style,
  add column workno varchar(64) null,
  add column last_customer int not null default 0,
  add column settled int not null default 0,
  add column skipped int not null default 0,
  add column settled_money decimal(14,2) not null default 0,
  add unique key period_balance_workno (workno),
  add key period_balance_state (optype, balance_state, id);

-- One row: which runner holds the settlement of this company now. A runner
-- claims it by a conditional update and renews heartbeat with every commit;
-- a claim whose heartbeat is older than two minutes is abandoned (its
-- server or connection died) and may be taken over. A named lock would not
-- do: it is local to one server of a cluster.
create table period_balance_claim (
  id                int not null,
  owner             varchar(64) null,
  run_id            int null,
  heartbeat         datetime null,
  primary key (id)
) engine=InnoDB comment='ledger: the settlement runner of the company';
insert into period_balance_claim (id) values (1);

-- Payment records removed by delete_pay, as they stood, with the request
-- that removed them.
create table payment_log_deleted (
  del_id            int not null auto_increment,
  id                int not null,                   -- payment_log.id it had
  customer_id       int not null,
  change_money      decimal(12,2) not null,
  change_ton        decimal(12,2) not null default 0,
  change_datetime   datetime not null,
  paystyle          int not null default 0,
  save_money        decimal(12,2) null,
  userid            int null,
  username          varchar(64) null,
  nickname          varchar(64) null,
  trade_no          varchar(64) null,
  memo              varchar(255) null,
  resrate_step5     int null,
  workno            varchar(64) null,               -- the top-up's own work number
  del_workno        varchar(64) not null,           -- the deleting request
  del_username      varchar(64) null,
  del_userid        int null,
  del_time          datetime not null default current_timestamp,
  primary key (del_id),
  unique key payment_log_deleted_workno (del_workno),
  key payment_log_deleted_customer (customer_id, change_datetime)
) engine=InnoDB comment='ledger: payment records deleted';
