-- The money model of a company, and the routines every money procedure
-- shares. Written down here once; the procedures in this folder keep it.
--
-- Units. Money is yuan with two decimals (DECIMAL(12,2)) in every column;
-- inside the routines it is counted in whole fen (BIGINT) so that nothing is
-- rounded on the way. Step prices are whole fen per ton, step thresholds
-- whole tons, tons bought DECIMAL(12,2).
--
-- The ledger. payment_log holds every change of a customer's money that is
-- not water use: top-ups (change_money > 0), refunds (< 0) and corrections,
-- each with the balance before it (save_money), the operator and the time.
-- Rows are only added, except that delete_pay (80_settle.sql) may remove a
-- record on an operator's request, keeping it in payment_log_deleted. Settled water use is in billing
-- (payment_money + other_money per settled period); the use of the period
-- not yet settled is customer.curperiodmoney.
--
-- Balance identity. For every account
--   customer.save_money = sum(payment_log.change_money)
--                       - sum(billing.payment_money + billing.other_money)
--                       - customer.curperiodmoney
-- and customer.sumcharge = sum(payment_log.change_money) of top-ups and
-- refunds. Correction rows (a meter exchange carrying money over, a money
-- reset: paystyle 3 with the request's work number in trade_no, which a
-- top-up never sets) move save_money by their amount and leave sumcharge
-- and sum_charge_tons alone; they are what is told apart from top-ups by
-- trade_no = workno. Every procedure changes save_money by exactly the money of the
-- rows it writes in the same transaction (a top-up by its change_money), so
-- the identity, once true, stays true; balances brought in from outside
-- (imports, opening balances) enter as payment_log rows for the same reason.
--
-- Work numbers. The client makes a work number (workno1) for every request
-- an operator makes and sends the same number again when it repeats the
-- call after a lost connection. Every ledger row keeps the number of its
-- request (payment_log.workno, unique), and a procedure given a number that
-- is already in the ledger answers with that row and changes nothing, so a
-- repeated call never counts twice.
--
-- Rights. The procedures that change money run as tarn_definer, an account
-- that cannot log in (sql security definer); the client account may execute
-- them but cannot write the ledger tables or the money columns itself (see
-- database/README.md, "Rights"). Helpers stay sql security invoker: they run
-- with the rights of the procedure that calls them.
--
-- Concurrency. Every money procedure runs in one transaction that first
-- locks the customer row (select ... for update), reads the balance before
-- under that lock, and writes relative to it. Two workstations topping up
-- one customer therefore queue on the row lock and neither update is lost.
-- On any SQL error the transaction is rolled back and the error goes back to
-- the caller, so a failed call leaves nothing behind.
--
-- The scheme in force for a price group at a moment: the newest (highest
-- id) payments row of the group whose startdate..enddate covers the day of
-- that moment, the end day included whatever time the column holds. Group 0
-- (a customer bound to "缺省", as every new customer is) means the default
-- group (in_using = 1; the newest of them should there be several).
-- Schemes of a group may overlap, so that a new price can be brought in
-- before the old one ends; on a day that several cover the newest wins.
-- Procedures and reports therefore find a scheme only through
-- scheme_in_force (and a customer's group through price_group), never with
-- "between startdate and enddate" alone, which would give several rows.
-- UPDATE_PRICEMODE stores startdate at 00:00:00 and enddate at 23:59:59.
--
-- Step fee. A scheme has valid_step steps; step k covers the cumulative tons
-- (T(k-1), T(k)] with T(0) = 0 and T(k) = ton_stepk, and the last used step
-- is open-ended. The fee of d tons starting at cumulative tons s0 is
-- sum over k of (tons of [s0, s0+d] inside step k) * rate_stepk, in fen,
-- rounded to whole fen (half away from zero) at the end.
--
-- Tons bought (the inverse). Money m (fen) buys tons from s0 upward: each
-- bounded step is taken whole while the money lasts (a step with rate 0 is
-- free and granted whole), the rest buys m / rate of the step it stops in.
-- The result is cut down to 0.01 t, so the tons are never worth more than
-- the money; the money itself goes to the balance in full. When money is
-- left for an open last step whose rate is 0 the tons cannot be priced and
-- the top-up is refused. For a top-up s0 is the tons bought since the last
-- settlement (customer.auto_updatetime), so a period's purchases climb the
-- steps.
--
-- Result codes (resval1) of the procedures in this folder:
--    > 0  success: the id of the row written (payment_log, payments,
--         customer), or 1
--      0  nothing done: the row named does not exist (any more)
--     -1  bad input, or the customer is not an account
--     -3  no price scheme in force for the customer's group, or a scheme
--         that cannot price the money
--     -4  amount not allowed (empty, not a number, 0 or less, more than
--         two decimals, too large)
--     -5  not enough balance
--     -6  conflict: a payment number already used, a row still in use, a
--         work number already used for another request, a meter in the
--         wrong state for an exchange, or a reversal refused
-- The exchange procedures (70_exchange.sql) answer 0 when a meter or
-- customer named does not exist.
-- A procedure never returns -2: the client keeps -2 for a call that raised
-- an error.
--
-- customer_log.ctrltype codes written here: 694 account data saved
-- (UPDATE_CUSTOMER), 693 account deleted, 692 meter returned
-- (return_vendor_meter); exchanges (70_exchange.sql): 2 replace,
-- 3 swap, 699 reversal, 697 money reset.

set sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

delimiter $$

-- The payment_log row of work number p_workno, for a repeated call: its id
-- when it records p_fen fen for customer p_customer, -6 when it records
-- another request, NULL when the number is not in the ledger. A procedure,
-- not a function, so that the look-up stays a plain read that locks nothing.
create procedure ledger_row_of(in p_workno varchar(64), in p_customer int, in p_fen bigint,
                               out p_result int)
  reads sql data sql security invoker
begin
  declare v_id, v_customer int;
  declare v_money decimal(12,2);
  declare continue handler for not found set v_id = null;
  set p_result = null;
  select id, customer_id, change_money into v_id, v_customer, v_money
    from payment_log where workno = p_workno;
  if v_id is not null then
    set p_result = if(v_customer = p_customer and v_money * 100 = p_fen, v_id, -6);
  end if;
end$$

-- Whole fen of a yuan text: an optional sign, 1 to 10 digits, optionally a
-- point and 1 or 2 digits; NULL for anything else (empty, "1e3", "12.345").
-- Money parameters are text so that a bad amount gets a result code instead
-- of a conversion error, and so that nothing is rounded silently.
create function money_fen(p_text varchar(64)) returns bigint
  deterministic no sql sql security invoker
begin
  declare t varchar(64) default trim(p_text);
  if t is null or t not regexp '^[-+]?[0-9]{1,10}([.][0-9]{1,2})?$' then
    return null;
  end if;
  return cast(cast(t as decimal(14,2)) * 100 as signed);
end$$

-- The price group a customer's payments_id stands for: the group itself,
-- or for 0 ("缺省") the default group; NULL when there is none.
create function price_group(p_group int) returns int
  reads sql data sql security invoker
begin
  if p_group is null or p_group < 0 then
    return null;
  end if;
  if p_group = 0 then
    return (select id from paymentgroups where in_using = 1 order by id desc limit 1);
  end if;
  return p_group;
end$$

-- The scheme in force for group p_group (a customer's payments_id) on the
-- day of p_at (see above); NULL when there is none.
create function scheme_in_force(p_group int, p_at datetime) returns int
  reads sql data sql security invoker
begin
  declare g int default price_group(p_group);
  if g is null or p_at is null then
    return null;
  end if;
  return (select id from payments
          where groupid = g and date(startdate) <= date(p_at) and date(enddate) >= date(p_at)
          order by id desc limit 1);
end$$

-- Fee in fen of p_tons tons starting at cumulative tons p_s0 under scheme
-- p_scheme; NULL for an unknown scheme or a step count outside 1..5.
create function step_fee_fen(p_scheme int, p_s0 decimal(16,4), p_tons decimal(16,4)) returns bigint
  reads sql data sql security invoker
begin
  declare n, k, r int;
  declare t1, t2, t3, t4 int;
  declare r1, r2, r3, r4, r5 int;
  declare lo, hi, a, b decimal(20,6);
  declare fee decimal(30,6) default 0;
  select valid_step, ton_step1, ton_step2, ton_step3, ton_step4,
         rate_step1, rate_step2, rate_step3, rate_step4, rate_step5
    into n, t1, t2, t3, t4, r1, r2, r3, r4, r5
    from payments where id = p_scheme;
  if n is null or n < 1 or n > 5 or p_s0 is null or p_tons is null or p_tons < 0 then
    return null;
  end if;
  set a = greatest(p_s0, 0), b = greatest(p_s0, 0) + p_tons, k = 1;
  while k <= n do
    set lo = case k when 1 then 0 when 2 then t1 when 3 then t2 when 4 then t3 else t4 end;
    set hi = if(k = n, null, case k when 1 then t1 when 2 then t2 when 3 then t3 else t4 end);
    set r = case k when 1 then r1 when 2 then r2 when 3 then r3 when 4 then r4 else r5 end;
    set fee = fee + greatest(0, least(b, ifnull(hi, b)) - greatest(a, lo)) * r;
    set k = k + 1;
  end while;
  return round(fee, 0);
end$$

-- Tons that p_fen fen buy from cumulative tons p_s0 under scheme p_scheme
-- (see above), cut to 0.01 t; NULL when the scheme is unknown or cannot
-- price the money.
create function step_tons(p_scheme int, p_s0 decimal(16,4), p_fen bigint) returns decimal(14,2)
  reads sql data sql security invoker
begin
  declare n, k, r int;
  declare t1, t2, t3, t4 int;
  declare r1, r2, r3, r4, r5 int;
  declare lo, hi, pos, cap decimal(20,6);
  declare tons decimal(30,8) default 0;
  declare money_left decimal(30,6);
  select valid_step, ton_step1, ton_step2, ton_step3, ton_step4,
         rate_step1, rate_step2, rate_step3, rate_step4, rate_step5
    into n, t1, t2, t3, t4, r1, r2, r3, r4, r5
    from payments where id = p_scheme;
  if n is null or n < 1 or n > 5 or p_s0 is null or p_fen is null or p_fen < 0 then
    return null;
  end if;
  set pos = greatest(p_s0, 0), money_left = p_fen, k = 1;
  steps: while k <= n and money_left > 0 do
    set lo = case k when 1 then 0 when 2 then t1 when 3 then t2 when 4 then t3 else t4 end;
    set hi = if(k = n, null, case k when 1 then t1 when 2 then t2 when 3 then t3 else t4 end);
    set r = case k when 1 then r1 when 2 then r2 when 3 then r3 when 4 then r4 else r5 end;
    if hi is null then
      if r <= 0 then
        return null;
      end if;
      set tons = tons + money_left / r, money_left = 0;
      leave steps;
    end if;
    set cap = hi - greatest(pos, lo);
    if cap > 0 then
      if r <= 0 then
        set tons = tons + cap;
      elseif money_left >= cap * r then
        set tons = tons + cap, money_left = money_left - cap * r;
      else
        set tons = tons + money_left / r, money_left = 0;
        leave steps;
      end if;
      set pos = hi;
    end if;
    set k = k + 1;
  end while;
  return truncate(tons, 2);
end$$

delimiter ;
