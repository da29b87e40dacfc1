-- Refunds, recalculation, deletion of payments and settlement (the money
-- model is described in 10_money.sql).
--
-- Units. billing.ton, month_start_ton and payment_ton are tons with two
-- decimals (meter units / customer.rate, the reading including
-- exchange_meter_sum); the customer row keeps meter units.
--
-- Settlement kinds (billing.reserve1, period_balance.balance_style): 1 every
-- month, 2 odd months, 3 even months, 4 quarterly, 5 yearly; 0 in a run
-- means every kind, each customer under its own. A customer's kind: in a
-- prepaid company its price group's settle_period (0 counts as 1); in a
-- post-paid one its area's read_freq + 1 (an area in acceptance, read_freq
-- 3, is not settled).
--
-- Settling one customer (settle_customer) for a period: the reading R (the
-- meter's latest, or the last daily reading up to the period's last day),
-- V = R + exchange_meter_sum, use U = V - month_start_ton. The scheme in
-- force on the period's last day prices it from step 1, at least the
-- scheme's minimum fee (reserve3), plus its other_money once per period. A
-- second settlement of the same customer, period and kind accumulates: the
-- record's tons grow by U and the fee is recomputed on the total (the steps
-- are climbed again). V becomes the new month_start_ton; the tons bought are
-- lowered by U / rate so that a card meter's credit total
-- (sum_charge_tons * rate + month_start_ton - exchange_meter_sum) stays
-- as it was. The balance follows the balance identity. A reading behind
-- month_start_ton, no reading or no scheme leaves the customer untouched.
--
-- Runs. PERIOD_BALANCE_ADD registers a run (state 0); the client then
-- creates a one-off event that calls PERIOD_BALANCE_EVENT, which performs
-- every waiting run, oldest first (state 1, then 2 with endtime). One runner
-- at a time per company holds period_balance_claim; it commits every 500
-- customers together with the run's progress (last_customer, counts), so a
-- run stopped half-way leaves each customer settled whole or untouched and
-- resumes after the last committed customer. The recurring event
-- period_balance_tick (every 5 minutes) resumes an abandoned run, performs
-- a run whose event never came, and on the company's balanceday registers
-- the month's run.
--
-- customer_log.ctrltype codes written here: 695 settlement record
-- corrected, 696 payment record deleted.

set sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

delimiter $$

-- "yyyyMM" of the settlement period of kind p_kind (1..5) containing
-- p_date; '' for any other kind.
create function period_of(p_kind int, p_date date) returns varchar(6)
  deterministic no sql sql security invoker
begin
  declare m int;
  if p_date is null or p_kind is null or p_kind < 1 or p_kind > 5 then
    return '';
  end if;
  set m = month(p_date);
  set m = case p_kind when 1 then m
                      when 2 then if(m % 2 = 1, m, m - 1)
                      when 3 then if(m % 2 = 0, m, m + 1)
                      when 4 then m + (3 - m % 3) % 3
                      else 12 end;
  return concat(year(p_date), lpad(m, 2, '0'));
end$$

-- A customer's settlement kind (see above); 0 when it is not settled.
create function customer_kind(p_prepaid int, p_settle_period int, p_read_freq int) returns int
  deterministic no sql sql security invoker
begin
  if p_prepaid = 1 then
    return if(ifnull(p_settle_period, 0) between 1 and 5, p_settle_period, 1);
  end if;
  return if(ifnull(p_read_freq, 0) between 0 and 2, ifnull(p_read_freq, 0) + 1, 0);
end$$

create function company_prepaid() returns int
  reads sql data sql security invoker
begin
  return ifnull((select isprepayment from tarn.company where id = get_company_id()), 1);
end$$

-- Fee in fen of p_use meter units of the current period (from step 1) by
-- the scheme in force now; 0 without use or scheme.
create function period_use_fen(p_group int, p_rate int, p_use bigint) returns bigint
  reads sql data sql security invoker
begin
  declare v_scheme int;
  if p_use is null or p_use <= 0 or p_rate is null or p_rate <= 0 then
    return 0;
  end if;
  select scheme_in_force(p_group, now()) into v_scheme;
  if v_scheme is null then
    return 0;
  end if;
  return ifnull(step_fee_fen(v_scheme, 0, round(p_use / p_rate, 2)), 0);
end$$

-- Tons that p_fen fen give back walking the steps down from cumulative tons
-- p_s0 (the inverse of step_tons, so that a top-up and a refund of the same
-- money net to no tons); money left below 0 t counts at the step-1 rate.
-- Cut to 0.01 t; NULL for an unknown scheme.
create function step_tons_down(p_scheme int, p_s0 decimal(16,4), p_fen bigint) returns decimal(14,2)
  reads sql data sql security invoker
begin
  declare n, k, r int;
  declare t1, t2, t3, t4 int;
  declare r1, r2, r3, r4, r5 int;
  declare lo, pos, cap decimal(20,6);
  declare tons decimal(30,8) default 0;
  declare money_left decimal(30,6);
  select valid_step, ton_step1, ton_step2, ton_step3, ton_step4,
         rate_step1, rate_step2, rate_step3, rate_step4, rate_step5
    into n, t1, t2, t3, t4, r1, r2, r3, r4, r5
    from payments where id = p_scheme;
  if n is null or n < 1 or n > 5 or p_s0 is null or p_fen is null or p_fen < 0 then
    return null;
  end if;
  set pos = greatest(p_s0, 0), money_left = p_fen, k = n;
  steps: while k >= 1 and money_left > 0 do
    set lo = case k when 1 then 0 when 2 then t1 when 3 then t2 when 4 then t3 else t4 end;
    set r = case k when 1 then r1 when 2 then r2 when 3 then r3 when 4 then r4 else r5 end;
    if pos > lo then
      set cap = pos - lo;
      if r <= 0 then
        set tons = tons + cap;
      elseif money_left >= cap * r then
        set tons = tons + cap, money_left = money_left - cap * r;
      else
        set tons = tons + money_left / r, money_left = 0;
        leave steps;
      end if;
      set pos = lo;
    end if;
    set k = k - 1;
  end while;
  if money_left > 0 and r1 > 0 then
    set tons = tons + money_left / r1;
  end if;
  return truncate(tons, 2);
end$$

-- Settles customer p_cid under kind p_kind for period p_period (see the
-- head of this file); the caller holds the transaction. p_current 1 takes
-- the meter's latest reading, 0 the last daily reading of the period.
-- p_result: 1 settled, 0 nothing to settle (no reading, a reading behind
-- the last settlement, or nothing new for a record this run already wrote),
-- -1 not an account, -3 no scheme in force. p_money: fen added to the
-- settled money.
create procedure settle_customer(in p_cid int, in p_kind int, in p_period varchar(6), in p_current int,
                                 in p_run int, in p_user varchar(64), out p_result int, out p_money bigint)
  modifies sql data sql security invoker
main: begin
  declare v_id, v_group, v_rate, v_ptype, v_scheme, v_row, v_row_run int;
  declare v_charge varchar(32);
  declare v_mac bigint unsigned;
  declare v_ems, v_start, v_reading, v_now, v_u bigint;
  declare v_since datetime;
  declare v_cur, v_balance, v_topups decimal(12,2);
  declare v_end date;
  declare v_tons, v_old_tons decimal(14,2);
  declare v_fee, v_min, v_other, v_old_fen, v_delta, v_newcur bigint;
  declare v_found int default 1;
  declare continue handler for not found set v_found = 0;
  set p_result = -1, p_money = 0;
  select id, charge_id, payments_id, rate, payment_type, watermeter_mac, exchange_meter_sum, month_start_ton,
         auto_updatetime, curperiodmoney, save_money
    into v_id, v_charge, v_group, v_rate, v_ptype, v_mac, v_ems, v_start, v_since, v_cur, v_balance
    from customer where id = p_cid for update;
  if v_found = 0 or v_charge is null or v_charge = '' or v_rate is null or v_rate <= 0
     or p_kind is null or p_kind < 1 or p_kind > 5 or p_period is null or p_period not regexp '^[0-9]{6}$' then
    leave main;
  end if;
  set v_end = last_day(str_to_date(concat(p_period, '01'), '%Y%m%d'));
  set p_result = 0;
  select ton into v_now from tarn.watermeter_info where mac_addr = v_mac;
  if p_current = 1 then
    set v_reading = v_now;
  else
    select endton into v_reading from tarn.meter_daylog
     where meter_macaddr = v_mac and usedate <= v_end and endton is not null
     order by usedate desc limit 1;
  end if;
  if v_end is null or v_reading is null or v_reading + v_ems < v_start then
    leave main;
  end if;
  set v_u = v_reading + v_ems - v_start;
  select scheme_in_force(v_group, v_end) into v_scheme;
  if v_scheme is null then
    set p_result = -3;
    leave main;
  end if;
  select round(reserve3 * 100), round(other_money * 100) into v_min, v_other from payments where id = v_scheme;
  set v_found = 1;
  select id, run_id, payment_ton, round(payment_money * 100) into v_row, v_row_run, v_old_tons, v_old_fen
    from billing where customer_id = v_id and period = p_period and reserve1 = p_kind for update;
  if v_found = 0 then
    set v_row = null;
  end if;
  if v_row is not null and (v_u = 0 or (p_run is not null and v_row_run <=> p_run)) then
    leave main;
  end if;
  set v_tons = ifnull(v_old_tons, 0) + round(v_u / v_rate, 2);
  set v_fee = greatest(ifnull(step_fee_fen(v_scheme, 0, v_tons), 0), v_min);
  set v_delta = if(v_row is null, v_fee + v_other, v_fee - v_old_fen);
  set v_newcur = period_use_fen(v_group, v_rate, ifnull(v_now, v_reading) + v_ems - (v_reading + v_ems));
  set v_balance = v_balance + v_cur - (v_delta + v_newcur) / 100;
  select ifnull(sum(change_money), 0) into v_topups from payment_log
   where customer_id = v_id and change_money > 0 and (v_since is null or change_datetime > v_since);
  if v_row is null then
    insert into billing (customer_id, period, reserve1, billing_datetime, ton, month_start_ton, lastbilldate,
                         payment_ton, payment_money, other_money, save_money, curperiodcharge, payments_id,
                         paymentitem_id, payment_type, username, run_id)
    values (v_id, p_period, p_kind, now(), round((v_reading + v_ems) / v_rate, 2), round(v_start / v_rate, 2),
            v_since, v_tons, v_fee / 100, v_other / 100, v_balance, v_topups, v_scheme, v_scheme, v_ptype,
            p_user, p_run);
  else
    update billing
       set billing_datetime = now(), ton = round((v_reading + v_ems) / v_rate, 2), payment_ton = v_tons,
           payment_money = v_fee / 100, save_money = v_balance,
           curperiodcharge = ifnull(curperiodcharge, 0) + v_topups, username = p_user, run_id = p_run
     where id = v_row;
  end if;
  update customer
     set save_money = v_balance, curperiodmoney = v_newcur / 100,
         month_start_ton = v_reading + v_ems, last_ton = v_reading + v_ems, last_ton_date = now(),
         auto_updatetime = now(), balanceperiod = p_period,
         sum_charge_tons = sum_charge_tons - round(v_u / v_rate, 2)
   where id = v_id;
  set p_result = 1, p_money = v_delta;
end$$

-- Registers a settlement run of kind settle_period1 (0 every kind) for
-- period period1 ('' with kind 0, else "yyyyMM"); perioddate1 ("yyyy-MM-dd",
-- empty: today) is the date each customer's own period is taken from under
-- kind 0. resval1 brings 1 to settle with the latest readings, 0 with the
-- period's last daily readings. Idempotent by workno1.
-- Result: the run's id; -1 bad input; -6 a run of this kind and period is
-- already waiting or running, or the work number belongs to another run.
create definer = 'tarn_definer'@'localhost' procedure PERIOD_BALANCE_ADD(
  in settle_period1 int, in period1 varchar(16), in username1 varchar(64), in workno1 varchar(64),
  in perioddate1 varchar(32), inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_current int default ifnull(resval1, 1);
  declare v_period varchar(16) default ifnull(trim(period1), '');
  declare v_date date;
  declare v_workno varchar(64) default trim(workno1);
  declare v_id, v_kind int;
  declare v_pd varchar(16);
  declare continue handler for not found set v_id = null;
  declare exit handler for 1062
  begin
    rollback;
    set resval1 = -6;
    select id into resval1 from period_balance
     where workno = v_workno and balance_style = settle_period1 and balance_period = v_period;
  end;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;
  set resval1 = -1;
  if settle_period1 is null or settle_period1 < 0 or settle_period1 > 5 or v_current not in (0, 1)
     or v_workno is null or v_workno = '' then
    leave main;
  end if;
  if ifnull(trim(perioddate1), '') = '' then
    set v_date = curdate();
  elseif trim(perioddate1) regexp '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' then
    set v_date = str_to_date(trim(perioddate1), '%Y-%m-%d');
    if v_date is null or date_format(v_date, '%Y-%m-%d') <> trim(perioddate1) then
      leave main;
    end if;
  else
    leave main;
  end if;
  if settle_period1 = 0 then
    if v_period <> '' then
      leave main;
    end if;
  elseif v_period not regexp '^[0-9]{4}(0[1-9]|1[0-2])$' then
    leave main;
  end if;
  start transaction;
  select id, balance_style, balance_period into v_id, v_kind, v_pd from period_balance where workno = v_workno;
  if v_id is not null then
    rollback;
    set resval1 = if(v_kind = settle_period1 and v_pd = v_period, v_id, -6);
    leave main;
  end if;
  select id into v_id from period_balance
   where optype = 0 and balance_state in (0, 1) and balance_style = settle_period1 and balance_period = v_period
   limit 1 for update;
  if v_id is not null then
    rollback;
    set resval1 = -6;
    leave main;
  end if;
  insert into period_balance (balance_period, balance_style, perioddate, balance_state, username, otherstyle,
                              addtime, optype, workno, executeres)
  values (v_period, settle_period1, v_date, 0, username1, v_current, now(), 0, v_workno, '等待执行');
  set resval1 = last_insert_id();
  commit;
end$$

-- Up to 500 customers of run p_run after its last committed customer, in
-- one transaction with the run's progress; p_n the customers walked (0:
-- the run is through), p_err 1 with p_msg when the batch was rolled back,
-- 2 when this runner no longer holds the claim.
create procedure settle_batch(in p_run int, in p_token varchar(64), out p_n int, out p_err int,
                              out p_msg varchar(200))
  modifies sql data sql security invoker
begin
  declare v_kind, v_current, v_last, v_prepaid, v_default, v_cid, v_k, v_res, v_done, v_skip int default 0;
  declare v_period varchar(6);
  declare v_date date;
  declare v_user varchar(64);
  declare v_money, v_sum bigint default 0;
  declare v_owner varchar(64);
  declare v_end int default 0;
  declare c cursor for
    select c.id, customer_kind(v_prepaid, g.settle_period, b.read_freq)
      from customer c
      left join paymentgroups g on g.id = if(c.payments_id = 0, v_default, c.payments_id)
      left join building b on b.id = c.building_id
     where c.id > v_last and c.charge_id <> ''
       and ((v_kind = 0 and customer_kind(v_prepaid, g.settle_period, b.read_freq) > 0)
            or customer_kind(v_prepaid, g.settle_period, b.read_freq) = v_kind)
     order by c.id limit 500;
  declare continue handler for not found set v_end = 1;
  declare exit handler for sqlexception
  begin
    get diagnostics condition 1 p_msg = message_text;
    rollback;
    set p_err = 1;
  end;
  set p_n = 0, p_err = 0, p_msg = null;
  select balance_style, balance_period, perioddate, otherstyle, last_customer, username
    into v_kind, v_period, v_date, v_current, v_last, v_user
    from period_balance where id = p_run;
  set v_prepaid = company_prepaid();
  select price_group(0) into v_default;
  start transaction;
  open c;
  walk: loop
    fetch c into v_cid, v_k;
    if v_end = 1 then
      leave walk;
    end if;
    call settle_customer(v_cid, v_k, if(v_kind = 0, period_of(v_k, v_date), v_period), v_current, p_run,
                         ifnull(v_user, '系统'), v_res, v_money);
    if v_res = 1 then
      set v_done = v_done + 1, v_sum = v_sum + v_money;
    else
      set v_skip = v_skip + 1;
    end if;
    set v_last = v_cid, p_n = p_n + 1;
  end loop;
  close c;
  set v_end = 0;
  select owner into v_owner from period_balance_claim where id = 1 for update;
  if not (v_owner <=> p_token) then
    rollback;
    set p_err = 2, p_n = 0;
  else
    update period_balance
       set last_customer = v_last, settled = settled + v_done, skipped = skipped + v_skip,
           settled_money = settled_money + v_sum / 100,
           executeres = concat('进行中: 已结算 ', settled, ' 户, 跳过 ', skipped, ' 户')
     where id = p_run;
    update period_balance_claim set heartbeat = now() where id = 1;
    commit;
  end if;
end$$

-- Performs every waiting run, oldest first, and resumes one a runner left
-- in state 1. Returns at once when another runner holds the claim.
create definer = 'tarn_definer'@'localhost' procedure PERIOD_BALANCE_EVENT()
  modifies sql data sql security definer
main: begin
  declare v_token varchar(64) default uuid();
  declare v_run, v_n, v_err, v_tries int;
  declare v_msg varchar(200);
  declare continue handler for not found set v_run = null;
  update period_balance_claim set owner = v_token, heartbeat = now(), run_id = null
   where id = 1 and (owner is null or heartbeat is null or heartbeat < now() - interval 120 second);
  if row_count() = 0 then
    leave main;
  end if;
  runs: loop
    set v_run = null;
    select id into v_run from period_balance
     where optype = 0 and balance_state in (0, 1) order by balance_state desc, id limit 1;
    if v_run is null then
      leave runs;
    end if;
    update period_balance set balance_state = 1, starttime = ifnull(starttime, now()) where id = v_run;
    update period_balance_claim set run_id = v_run where id = 1 and owner = v_token;
    set v_tries = 0;
    batches: loop
      call settle_batch(v_run, v_token, v_n, v_err, v_msg);
      if v_err = 2 then
        leave main;
      elseif v_err = 1 then
        -- A deadlock or lock wait gives way to the top-ups; anything that
        -- stays wrong is left in state 1 for the recurring event.
        set v_tries = v_tries + 1;
        if v_tries >= 3 then
          update period_balance set executeres = left(concat('出错: ', ifnull(v_msg, '')), 255) where id = v_run;
          update period_balance_claim set owner = null, run_id = null where id = 1 and owner = v_token;
          leave main;
        end if;
        do sleep(1);
      elseif v_n = 0 then
        leave batches;
      else
        set v_tries = 0;
      end if;
    end loop;
    update period_balance
       set balance_state = 2, endtime = now(),
           executeres = concat('完成 ', settled, ' 户, 跳过 ', skipped, ' 户, 金额 ', settled_money)
     where id = v_run;
  end loop;
  update period_balance_claim set owner = null, run_id = null where id = 1 and owner = v_token;
end$$

-- The recurring event's work: on the company's balanceday (the last day of
-- a shorter month stands for a later day) the month's run with the latest
-- readings for every kind whose period ends this month, once a month
-- (tarn.company.balanceperiod); then any run whose own event did not come
-- within a minute, or that a runner left half-way. Nothing else.
create definer = 'tarn_definer'@'localhost' procedure PERIOD_BALANCE_SCHEDULE()
  modifies sql data sql security definer
begin
  declare v_day, v_prepaid, v_k, v_max int;
  declare v_done varchar(16);
  declare v_month varchar(6) default date_format(curdate(), '%Y%m');
  select balanceday, balanceperiod, isprepayment into v_day, v_done, v_prepaid
    from tarn.company where id = get_company_id();
  if v_day > 0 and dayofmonth(curdate()) = least(v_day, dayofmonth(last_day(curdate())))
     and not (v_done <=> v_month) then
    set v_k = 1, v_max = if(v_prepaid = 1, 5, 3);
    while v_k <= v_max do
      if period_of(v_k, curdate()) = v_month and not exists (
           select 1 from period_balance where optype = 0 and balance_state in (0, 1)
              and balance_style = v_k and balance_period = v_month) then
        insert ignore into period_balance (balance_period, balance_style, perioddate, balance_state, username,
                                           otherstyle, addtime, optype, workno, executeres)
        values (v_month, v_k, curdate(), 0, '系统', 1, now() - interval 1 minute, 0,
                concat('AUTO', v_month, '-', v_k), '等待执行');
      end if;
      set v_k = v_k + 1;
    end while;
    update tarn.company set balanceperiod = v_month where id = get_company_id();
  end if;
  if exists (select 1 from period_balance
              where optype = 0 and (balance_state = 1 or (balance_state = 0 and addtime <= now() - interval 1 minute))) then
    call PERIOD_BALANCE_EVENT();
  end if;
end$$

-- Settles one customer now with its meter's latest reading, under its own
-- kind and the period of today. chargevalue1 is not used.
-- Result: 1 settled, 0 nothing to settle, -1 not an account (or not
-- settled: an area in acceptance), -3 no scheme in force.
create definer = 'tarn_definer'@'localhost' procedure PERIOD_BALANCE_CUSTOMER(
  in customer_id1 int, in chargevalue1 varchar(64), in username1 varchar(64), in workno1 varchar(64),
  inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_k int;
  declare v_money bigint;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;
  set resval1 = -1;
  start transaction;
  select customer_kind(company_prepaid(), g.settle_period, b.read_freq) into v_k
    from customer c
    left join paymentgroups g on g.id = price_group(c.payments_id)
    left join building b on b.id = c.building_id
   where c.id = customer_id1;
  if v_k is null or v_k = 0 then
    rollback;
    leave main;
  end if;
  call settle_customer(customer_id1, v_k, period_of(v_k, curdate()), 1, null, username1, resval1, v_money);
  commit;
end$$

-- Takes value1 (negative, yuan text) off the account of customer
-- customer_id1 with reason reason1: one payment_log row with the money, the
-- tons it gives back walking the steps down from the tons bought since the
-- last settlement, the balance before and the reason; balance and totals
-- follow. Idempotent by workno1.
-- Result: the payment_log id; -1 unknown customer, not an account, no work
-- number or no reason; -3 no scheme in force; -4 value1 not a negative
-- amount; -5 more than the balance; -6 the work number belongs to another
-- request.
create definer = 'tarn_definer'@'localhost' procedure CUSTOMER_REFUNDS(
  in workno1 varchar(64), in customer_id1 int, in value1 varchar(64), in username1 varchar(64),
  in reason1 varchar(255), in userid1 int, inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_fen bigint default money_fen(value1);
  declare v_id, v_group, v_scheme, v_rate5, v_done int;
  declare v_charge varchar(32);
  declare v_balance decimal(12,2);
  declare v_since datetime;
  declare v_s0, v_tons decimal(14,2);
  declare v_workno varchar(64) default trim(workno1);
  declare continue handler for not found set v_id = null;
  declare exit handler for 1062
  begin
    rollback;
    call ledger_row_of(v_workno, customer_id1, v_fen, v_done);
    set resval1 = ifnull(v_done, -6);
  end;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;
  set resval1 = -4;
  if v_fen is null or v_fen >= 0 then
    leave main;
  end if;
  set resval1 = -1;
  if customer_id1 is null or v_workno is null or v_workno = '' or ifnull(trim(reason1), '') = '' then
    leave main;
  end if;
  start transaction;
  select id, charge_id, save_money, payments_id, auto_updatetime
    into v_id, v_charge, v_balance, v_group, v_since
    from customer where id = customer_id1 for update;
  call ledger_row_of(v_workno, customer_id1, v_fen, v_done);
  if v_done is not null then
    rollback;
    set resval1 = v_done;
    leave main;
  end if;
  if v_id is null or v_charge is null or v_charge = '' then
    rollback;
    leave main;
  end if;
  if -v_fen > round(v_balance * 100) then
    rollback;
    set resval1 = -5;
    leave main;
  end if;
  select scheme_in_force(v_group, now()) into v_scheme;
  if v_scheme is null then
    rollback;
    set resval1 = -3;
    leave main;
  end if;
  select ifnull(sum(change_ton), 0) into v_s0 from payment_log
   where customer_id = v_id and (v_since is null or change_datetime > v_since);
  select step_tons_down(v_scheme, greatest(v_s0, 0), -v_fen), rate_step5 into v_tons, v_rate5
    from payments where id = v_scheme;
  insert into payment_log (customer_id, change_money, change_ton, change_datetime, paystyle, save_money, userid,
                           username, memo, resrate_step5, workno)
  values (v_id, v_fen / 100, -ifnull(v_tons, 0), now(), 0, v_balance, userid1, username1, left(trim(reason1), 255),
          v_rate5, v_workno);
  set resval1 = last_insert_id();
  update customer
     set save_money = save_money + v_fen / 100,
         sumcharge = sumcharge + v_fen / 100,
         sum_charge_tons = sum_charge_tons - ifnull(v_tons, 0)
   where id = v_id;
  commit;
end$$

-- Recomputes the current period's money of customer customerid1 (its use
-- since the last settlement by the scheme in force now) and its balance by
-- the balance identity. Result: 1 changed, 0 unchanged, -1 unknown
-- customer or not an account.
create definer = 'tarn_definer'@'localhost' procedure recalc_curperiodmoney(
  in customerid1 int, inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_id, v_group, v_rate int;
  declare v_charge varchar(32);
  declare v_mac bigint unsigned;
  declare v_ems, v_start, v_now, v_cur bigint;
  declare v_balance, v_oldcur, v_paid, v_billed, v_new decimal(14,2);
  declare continue handler for not found set v_id = null;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;
  set resval1 = -1;
  start transaction;
  select id, charge_id, payments_id, rate, watermeter_mac, exchange_meter_sum, month_start_ton, save_money,
         curperiodmoney
    into v_id, v_charge, v_group, v_rate, v_mac, v_ems, v_start, v_balance, v_oldcur
    from customer where id = customerid1 for update;
  if v_id is null or v_charge is null or v_charge = '' then
    rollback;
    leave main;
  end if;
  select ton into v_now from tarn.watermeter_info where mac_addr = v_mac;
  set v_cur = period_use_fen(v_group, v_rate, ifnull(v_now + v_ems - v_start, 0));
  select ifnull(sum(change_money), 0) into v_paid from payment_log where customer_id = customerid1;
  select ifnull(sum(payment_money + other_money), 0) into v_billed from billing where customer_id = customerid1;
  set v_new = v_paid - v_billed - v_cur / 100;
  if v_new = v_balance and v_cur / 100 = v_oldcur then
    commit;
    set resval1 = 0;
    leave main;
  end if;
  update customer set save_money = v_new, curperiodmoney = v_cur / 100 where id = customerid1;
  commit;
  set resval1 = 1;
end$$

-- Deletes top-up or refund record payid1 of customer customer_id1: the row
-- moves to payment_log_deleted with the request's work number and
-- operator, its money and tons leave the balance and the totals, and
-- customer_log gets a 696 line. Idempotent by workno1.
-- Result: the payment_log_deleted id; 0 no such record of this customer
-- (also when another workstation deleted it first); -1 no work number;
-- -6 the work number belongs to another request.
create definer = 'tarn_definer'@'localhost' procedure delete_pay(
  in workno1 varchar(64), in customer_id1 int, in payid1 int, in username1 varchar(64), in userid1 int,
  inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_workno varchar(64) default trim(workno1);
  declare v_id, v_pay, v_done, v_prev int;
  declare v_money decimal(12,2);
  declare v_tons decimal(12,2);
  declare continue handler for not found begin end;
  declare exit handler for 1062
  begin
    rollback;
    set resval1 = -6;
    select if(id = payid1, del_id, -6) into resval1 from payment_log_deleted where del_workno = v_workno;
  end;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;
  set resval1 = -1;
  if v_workno is null or v_workno = '' then
    leave main;
  end if;
  set resval1 = 0;
  if customer_id1 is null or payid1 is null or payid1 <= 0 then
    leave main;
  end if;
  start transaction;
  select id into v_id from customer where id = customer_id1 for update;
  set v_done = null;
  select del_id, id into v_done, v_prev from payment_log_deleted where del_workno = v_workno;
  if v_done is not null then
    rollback;
    set resval1 = if(v_prev = payid1, v_done, -6);
    leave main;
  end if;
  if v_id is null then
    rollback;
    leave main;
  end if;
  set v_pay = null;
  select id, change_money, change_ton into v_pay, v_money, v_tons
    from payment_log where id = payid1 and customer_id = customer_id1 for update;
  if v_pay is null then
    rollback;
    leave main;
  end if;
  insert into payment_log_deleted (id, customer_id, change_money, change_ton, change_datetime, paystyle,
                                   save_money, userid, username, nickname, trade_no, memo, resrate_step5, workno,
                                   del_workno, del_username, del_userid)
  select id, customer_id, change_money, change_ton, change_datetime, paystyle, save_money, userid, username,
         nickname, trade_no, memo, resrate_step5, workno, v_workno, username1, userid1
    from payment_log where id = v_pay;
  set resval1 = last_insert_id();
  delete from payment_log where id = v_pay;
  update customer
     set save_money = save_money - v_money, sumcharge = sumcharge - v_money,
         sum_charge_tons = sum_charge_tons - v_tons
   where id = customer_id1;
  insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, ctrltype)
  values (customer_id1, concat('删除付款记录 ', v_pay, ': ', v_money, ' 元, ', v_tons, ' 吨'), v_workno, username1, 696);
  commit;
end$$

-- Corrects the settlement record of customer id1 for period period1 (the
-- customer's last settled period): MonthStartTon1 and Ton1 in tons,
-- OtherMoney1 yuan text; -9999 keeps a field. Tons and fee are recomputed
-- by the record's scheme; when the record is the customer's newest, the
-- baseline of the current period moves with Ton1 (the tons bought follow,
-- so a card meter's credit total stays). customer_log gets a 695 line.
-- Result: 1 saved; 0 no such record; -1 a settlement reading below the
-- start reading, or a negative value; -4 other money not an amount.
create definer = 'tarn_definer'@'localhost' procedure UPDATE_CUSTOMER_LASTBILLING(
  in workno1 varchar(64), in username1 varchar(64), in id1 int, in period1 varchar(16),
  in MonthStartTon1 decimal(14,2), in Ton1 decimal(14,2), in OtherMoney1 varchar(64), inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_id, v_row, v_scheme, v_group, v_rate, v_newest int;
  declare v_mac bigint unsigned;
  declare v_ems, v_start, v_now, v_newstart bigint;
  declare v_cur decimal(12,2);
  declare v_start_t, v_ton_t, v_old_ton, v_old_start decimal(14,2);
  declare v_other_fen, v_old_fen, v_fee, v_min, v_newcur bigint;
  declare v_found int default 1;
  declare continue handler for not found set v_found = 0;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;
  set resval1 = -1;
  if (MonthStartTon1 < 0 and MonthStartTon1 <> -9999) or (Ton1 < 0 and Ton1 <> -9999) then
    leave main;
  end if;
  set v_other_fen = if(trim(OtherMoney1) in ('-9999', '-9999.00'), null, money_fen(OtherMoney1));
  if v_other_fen is null and trim(OtherMoney1) not in ('-9999', '-9999.00') or v_other_fen < 0 then
    set resval1 = -4;
    leave main;
  end if;
  set resval1 = 0;
  start transaction;
  select id, payments_id, rate, watermeter_mac, exchange_meter_sum, month_start_ton, curperiodmoney
    into v_id, v_group, v_rate, v_mac, v_ems, v_start, v_cur
    from customer where id = id1 and balanceperiod = period1 for update;
  if v_found = 0 or v_rate <= 0 then
    rollback;
    leave main;
  end if;
  select id, paymentitem_id, month_start_ton, ton, round((payment_money + other_money) * 100)
    into v_row, v_scheme, v_old_start, v_old_ton, v_old_fen
    from billing where customer_id = v_id and period = period1 order by billing_datetime desc, id desc limit 1
    for update;
  if v_found = 0 then
    rollback;
    leave main;
  end if;
  set v_start_t = if(MonthStartTon1 = -9999, v_old_start, MonthStartTon1);
  set v_ton_t = if(Ton1 = -9999, v_old_ton, Ton1);
  if v_ton_t < v_start_t then
    rollback;
    set resval1 = -1;
    leave main;
  end if;
  select round(reserve3 * 100), ifnull(v_other_fen, (select round(other_money * 100) from billing where id = v_row))
    into v_min, v_other_fen from payments where id = v_scheme;
  set v_fee = greatest(ifnull(step_fee_fen(v_scheme, 0, v_ton_t - v_start_t), 0), ifnull(v_min, 0));
  update billing
     set month_start_ton = v_start_t, ton = v_ton_t, payment_ton = v_ton_t - v_start_t,
         payment_money = v_fee / 100, other_money = v_other_fen / 100
   where id = v_row;
  select count(*) = 0 into v_newest from billing where customer_id = v_id and billing_datetime > (
    select billing_datetime from billing where id = v_row);
  set v_newstart = v_start;
  if v_newest and v_ton_t <> v_old_ton then
    set v_newstart = round(v_ton_t * v_rate);
  end if;
  select ton into v_now from tarn.watermeter_info where mac_addr = v_mac;
  set v_newcur = period_use_fen(v_group, v_rate, ifnull(v_now + v_ems - v_newstart, 0));
  update customer
     set save_money = save_money + v_cur - (v_fee + v_other_fen - v_old_fen + v_newcur) / 100,
         curperiodmoney = v_newcur / 100,
         month_start_ton = v_newstart, last_ton = v_newstart,
         sum_charge_tons = sum_charge_tons - round((v_newstart - v_start) / v_rate, 2)
   where id = v_id;
  insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, ctrltype)
  values (v_id, concat('修改结算 ', period1, ': 月初 ', v_old_start, '->', v_start_t, ', 结算时 ', v_old_ton, '->',
                       v_ton_t),
          workno1, username1, 695);
  commit;
  set resval1 = 1;
end$$

-- Starts the current period of every account on day date1: the top-ups
-- after it count towards the period's steps. Nothing else changes.
create procedure initbalancedate(in date1 date)
  modifies sql data sql security invoker
begin
  update customer set auto_updatetime = date1 where charge_id is not null and charge_id <> '';
end$$

delimiter ;

-- The recurring settlement check of this company (see PERIOD_BALANCE_SCHEDULE).
create definer = 'tarn_definer'@'localhost' event period_balance_tick
  on schedule every 5 minute starts current_timestamp + interval 1 minute
  do call PERIOD_BALANCE_SCHEDULE();
