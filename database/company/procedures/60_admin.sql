-- Acceptance of areas, blocks and customers ("验收").
--
-- Accepting hands customers over: they are marked (is_check, checkman,
-- checktime) and, when asked, their billing baseline is reset to the meter's
-- current reading: the period's use starts again from that reading
-- (last_ton = month_start_ton = tarn.watermeter_info.ton, the settlement
-- time auto_updatetime = now) and the balance becomes the money topped up
-- (save_money = sumcharge), so water used before the hand-over is not
-- billed. The balance is a money column the client account cannot write,
-- so these procedures run as tarn_definer.
--
-- Each call is one transaction: an area or block is marked together with
-- its customers or nothing is. Only customers not yet accepted change, so a
-- repeated call changes nothing and a customer accepted earlier keeps its
-- baseline. A customer without a device row has no reading to reset to: it
-- is accepted without the reset, and counted, so the operator learns of it.
--
-- The acting operator actor1 must be a valid operator of this company with
-- the acceptance right (flag 9, its own or through a group of the company).
-- Dates: checktime1 is the moment of acceptance the operator chose; areas
-- and blocks keep it whole, customers keep its day.
--
-- Result codes: as in 10_money.sql, and -7 the acting operator may not accept.

set sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

delimiter $$

-- The permission flag that allows accepting and withdrawing acceptance.
create function acceptance_flag() returns int
  deterministic no sql sql security invoker
return 9$$

-- Starts an acceptance's transaction once what every acceptance takes is
-- there (an operator's name, a time, a reset choice of 0 or 1) and the
-- acting operator holds the acceptance right. p_result: 1 started; -1 bad
-- input (nothing started); -7 not allowed (rolled back).
create procedure begin_acceptance(in p_actor int, in p_man varchar(64), in p_time datetime, in p_recalc int,
                                  out p_result int)
  reads sql data sql security invoker
begin
  set p_result = -1;
  if p_man is not null and p_man <> '' and p_time is not null and p_recalc in (0, 1) then
    start transaction;
    if operator_holds(p_actor, acceptance_flag()) then
      set p_result = 1;
    else
      rollback;
      set p_result = -7;
    end if;
  end if;
end$$

-- Accepts the customers not accepted yet whose column p_scope
-- ('building_id' an area's, 'house_id' a block's, 'id' one customer) is
-- p_id, with the baseline reset when p_recalc is 1. Runs inside the
-- caller's transaction. p_reset: customers reset; p_plain: customers
-- accepted without a reset (all of them when p_recalc is 0). The scope is
-- one of three fixed names and the values are bound, so each statement is
-- written once for the three.
create procedure accept_customers(in p_scope varchar(16), in p_id int, in p_man varchar(64), in p_day date,
                                  in p_recalc int, out p_reset int, out p_plain int)
  modifies sql data sql security invoker
begin
  declare v_where text;
  if p_scope not in ('building_id', 'house_id', 'id') then
    signal sqlstate '45000' set message_text = 'accept_customers: unknown scope';
  end if;
  set v_where = concat(' where customer.id > 0 and customer.', p_scope,
                       ' = ? and (customer.is_check = 0 or customer.is_check is null)');
  set p_reset = 0;
  if p_recalc = 1 then
    prepare accept_reset from concat(
      'update customer inner join tarn.watermeter_info on (customer.watermeter_mac = tarn.watermeter_info.mac_addr)',
      ' set customer.save_money = customer.sumcharge, customer.last_ton = tarn.watermeter_info.ton,',
      ' customer.last_ton_date = current_date(), customer.month_start_ton = tarn.watermeter_info.ton,',
      ' customer.auto_updatetime = now(), customer.is_check = 1, customer.checkman = ?,',
      ' customer.checktime = ?', v_where);
    execute accept_reset using p_man, p_day, p_id;
    set p_reset = row_count();
    deallocate prepare accept_reset;
  end if;
  -- Those left: no device row (or no reset asked for).
  prepare accept_plain from concat('update customer set customer.is_check = 1, customer.checkman = ?,',
                                   ' customer.checktime = ?', v_where);
  execute accept_plain using p_man, p_day, p_id;
  set p_plain = row_count();
  deallocate prepare accept_plain;
end$$

-- Accepts block house_id1 (when above 0) or else area building_id1 with its
-- customers. A block is accepted once: an accepted block changes nothing
-- (result 0). An area marks itself and all its blocks again, and accepts
-- its customers not yet accepted. recalc1 1 resets their baseline.
-- On success a result set (accepted, not_reset): customers accepted, and
-- among them those not reset for want of a device row (0 without recalc1).
-- Result: 1 done; 0 no such block or area, or the block was accepted
-- already; -1 bad input; -7 not allowed.
create definer = 'tarn_definer'@'localhost' procedure BUILDING_CHECK(
  in actor1 int, in building_id1 int, in house_id1 int, in checkman1 varchar(64), in checktime1 datetime,
  in recalc1 int, inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_man varchar(64) default trim(checkman1);
  declare v_n, v_reset, v_plain int;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -1;
  if ifnull(house_id1, 0) <= 0 and ifnull(building_id1, 0) <= 0 then
    leave main;
  end if;
  call begin_acceptance(actor1, v_man, checktime1, recalc1, resval1);
  if resval1 < 1 then
    leave main;
  end if;
  if house_id1 > 0 then
    update house set is_check = 1, isvalid = 1, checktime = checktime1, checkman = v_man
     where id = house_id1 and ifnull(is_check, 0) = 0;
    if row_count() <> 1 then
      rollback;
      set resval1 = 0;
      leave main;
    end if;
    call accept_customers('house_id', house_id1, v_man, date(checktime1), recalc1, v_reset, v_plain);
  else
    select count(*) into v_n from building where id = building_id1 for update;
    if v_n = 0 then
      rollback;
      set resval1 = 0;
      leave main;
    end if;
    update building set is_check = 1, isvalid = 1, checktime = checktime1, checkman = v_man
     where id = building_id1;
    update house set is_check = 1, isvalid = 1, checktime = checktime1, checkman = v_man
     where id > 0 and building_id = building_id1;
    call accept_customers('building_id', building_id1, v_man, date(checktime1), recalc1, v_reset, v_plain);
  end if;
  commit;
  set resval1 = 1;
  select v_reset + v_plain as accepted, if(recalc1 = 1, v_plain, 0) as not_reset;
end$$

-- Accepts (is_check1 1) or withdraws the acceptance of (is_check1 0) one
-- customer. Accepting changes a customer not accepted yet, with the
-- baseline reset when recalc1 is 1; withdrawing always rewrites the mark.
-- Result: 1 done; 2 accepted without the reset asked for (no device row);
-- 0 no such customer, or already accepted; -1 bad input; -7 not allowed.
create definer = 'tarn_definer'@'localhost' procedure CUSTOMER_CHECK(
  in actor1 int, in customer_id1 int, in is_check1 int, in checkman1 varchar(64), in checktime1 datetime,
  in recalc1 int, inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_man varchar(64) default trim(checkman1);
  declare v_n, v_reset, v_plain int;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -1;
  if customer_id1 is null or is_check1 is null or is_check1 not in (0, 1) then
    leave main;
  end if;
  call begin_acceptance(actor1, v_man, checktime1, recalc1, resval1);
  if resval1 < 1 then
    leave main;
  end if;
  if is_check1 = 0 then
    select count(*) into v_n from customer where id = customer_id1 for update;
    if v_n > 0 then
      update customer set is_check = 0, checkman = v_man, checktime = date(checktime1) where id = customer_id1;
    end if;
    commit;
    set resval1 = if(v_n > 0, 1, 0);
    leave main;
  end if;
  call accept_customers('id', customer_id1, v_man, date(checktime1), recalc1, v_reset, v_plain);
  commit;
  set resval1 = if(v_reset > 0, 1, if(v_plain = 0, 0, if(recalc1 = 1, 2, 1)));
end$$

delimiter ;
