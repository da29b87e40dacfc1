-- Top-ups (the money model is described in 10_money.sql).

set sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

delimiter $$

-- Puts value1 yuan on the account of customer customer_id1. resval1 brings
-- the payment style (0 cash, 1 scan, 2 WeChat, 3 other, 4 second other,
-- 5 make-up water). One payment_log row records the money, the tons it buys
-- by the steps of the scheme in force (from the tons bought since the last
-- settlement), the balance before, the operator, the step-5 rate in force
-- and the work number workno1; the balance and the total topped up grow by
-- exactly value1, and the last top-up amount and time are kept on the
-- customer.
-- Idempotent by work number: a call whose workno1 is already in the ledger
-- for the same customer and amount changes nothing and returns that row's
-- id, so a client that lost its connection may repeat the call.
-- Result: the payment_log id; -1 unknown customer, not an account, no work
-- number, or a payment style outside 0..5; -3 no price scheme in force (or
-- one that cannot price the money); -4 amount not allowed; -6 the work
-- number belongs to a different top-up.
create definer = 'tarn_definer'@'localhost' procedure CUSTOMER_CHARGE(
  in workno1 varchar(64), in customer_id1 int, in value1 varchar(64),
  in username1 varchar(64), in userid1 int, inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_fen bigint default money_fen(value1);
  declare v_style int default resval1;
  declare v_id, v_group, v_scheme, v_rate5 int;
  declare v_charge varchar(32);
  declare v_balance decimal(12,2);
  declare v_since datetime;
  declare v_s0, v_tons decimal(14,2);
  declare v_workno varchar(64) default trim(workno1);
  declare v_done int;
  declare continue handler for not found set v_id = null;
  -- The same work number committed by a twin call between the look-up and
  -- the insert (only possible for a different customer, whose row lock the
  -- twin did not share): answer as for a repeated call.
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
  if v_fen is null or v_fen <= 0 then
    leave main;
  end if;
  set resval1 = -1;
  if v_style is null or v_style < 0 or v_style > 5 or customer_id1 is null
     or v_workno is null or v_workno = '' then
    leave main;
  end if;

  start transaction;
  select id, charge_id, save_money, payments_id, auto_updatetime
    into v_id, v_charge, v_balance, v_group, v_since
    from customer where id = customer_id1 for update;
  -- Looked up under the customer's lock: a repeat that waited on the lock
  -- while the first call committed finds its row here.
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
  -- Reads run as plain selects (not "set v = (select ...)", which InnoDB
  -- turns into shared locks): concurrent top-ups of other customers must
  -- not lock each other out of the ledger.
  select scheme_in_force(v_group, now()) into v_scheme;
  if v_scheme is null then
    rollback;
    set resval1 = -3;
    leave main;
  end if;
  -- Read after the row lock is held, so a top-up that committed while this
  -- one waited is counted.
  select ifnull(sum(change_ton), 0) into v_s0 from payment_log
   where customer_id = v_id and (v_since is null or change_datetime > v_since);
  select step_tons(v_scheme, greatest(v_s0, 0), v_fen), rate_step5 into v_tons, v_rate5
    from payments where id = v_scheme;
  if v_tons is null then
    rollback;
    set resval1 = -3;
    leave main;
  end if;

  insert into payment_log (customer_id, change_money, change_ton, change_datetime, paystyle,
                           save_money, userid, username, resrate_step5, workno)
  values (v_id, v_fen / 100, v_tons, now(), v_style, v_balance, userid1, username1, v_rate5, v_workno);
  set resval1 = last_insert_id();
  update customer
     set save_money = save_money + v_fen / 100,
         sumcharge = sumcharge + v_fen / 100,
         sum_charge_tons = sum_charge_tons + v_tons,
         curperiodcharge = v_fen / 100,
         chargetime = now()
   where id = v_id;
  commit;
end$$

delimiter ;
