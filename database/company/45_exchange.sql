-- Meter exchanges: what the exchange procedures need beyond the register.

-- The work number of the request that wrote a row: an exchange or a money
-- reset repeated after a lost connection finds its own rows by it and
-- changes nothing the second time.
alter table customer_log add column workno varchar(64) null;
create index customer_log_workno on customer_log (workno);

-- Money brought in by exchanges is set by the procedures only, like the
-- balance it is checked against.
alter table customer modify column exchangeinits decimal(12,2) not null default 0
  comment 'money: money carried in by meter exchanges';
