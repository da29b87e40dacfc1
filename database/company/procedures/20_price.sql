-- Saving a price scheme (the model is described in 10_money.sql).

set sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

delimiter $$

-- operate1 = 0 adds a scheme to group groupid1, otherwise changes scheme
-- operate1 of that group. The scheme takes the group's name. Money arrives
-- as yuan text and is checked like the client checks it: the notify and stop
-- thresholds may be negative (a debt), the other fee and the minimum period
-- fee not. reserve11 is the other fee (other_money), reserve31 the minimum
-- period fee (reserve3). in_using1 and settle_period1 are not used: every
-- saved scheme is marked in use (the receipts list sub-items of schemes in
-- use, and the date range decides which applies), and the settlement kind
-- belongs to the group.
-- The days may overlap other schemes of the group: a new price can start
-- before the old one ends, and where they overlap the newest scheme is in
-- force (scheme_in_force). The client warns the operator of an overlap.
-- Result: the scheme id; 0 when operate1 names no scheme of the group; -1
-- bad input or unknown group.
create procedure UPDATE_PRICEMODE(
  in workno1 varchar(64), in operate1 int, in name1 varchar(64),
  in an_money1 varchar(64), in overdraft_money1 varchar(64),
  in in_using1 int, in settle_period1 int, in username1 varchar(64),
  in valid_step1 int,
  in ton_step11 int, in rate_step11 int, in ton_step21 int, in rate_step21 int,
  in ton_step31 int, in rate_step31 int, in ton_step41 int, in rate_step41 int,
  in ton_step51 int, in rate_step51 int,
  in groupid1 int, in startdate1 date, in enddate1 date,
  in reserve11 varchar(64), in reserve31 varchar(64),
  inout resval1 int)
  modifies sql data sql security invoker
main: begin
  declare v_an, v_over, v_other, v_min bigint;
  declare v_start, v_end datetime;
  declare v_k int default 1;
  declare v_t, v_prev, v_r, v_n int;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -1;
  set v_an = money_fen(an_money1), v_over = money_fen(overdraft_money1);
  set v_other = money_fen(ifnull(nullif(trim(reserve11), ''), '0'));
  set v_min = money_fen(ifnull(nullif(trim(reserve31), ''), '0'));
  if v_an is null or v_over is null or v_other is null or v_other < 0 or v_min is null or v_min < 0
     or valid_step1 is null or valid_step1 < 1 or valid_step1 > 5
     or startdate1 is null or enddate1 is null or startdate1 > enddate1
     or groupid1 is null or operate1 is null or operate1 < 0 then
    leave main;
  end if;
  -- The step rules of the scheme editor: rates 0..99999, a single step is
  -- not free, thresholds rise strictly below the last used step.
  while v_k <= valid_step1 do
    set v_r = case v_k when 1 then rate_step11 when 2 then rate_step21 when 3 then rate_step31
                       when 4 then rate_step41 else rate_step51 end;
    set v_t = case v_k when 1 then ton_step11 when 2 then ton_step21 when 3 then ton_step31
                       when 4 then ton_step41 else ton_step51 end;
    if v_r is null or v_r < 0 or v_r > 99999 or (valid_step1 = 1 and v_r = 0) then
      leave main;
    end if;
    if v_k < valid_step1 and (v_t is null or v_t < 0 or (v_k > 1 and v_t <= v_prev)) then
      leave main;
    end if;
    set v_prev = v_t, v_k = v_k + 1;
  end while;

  set v_start = timestamp(startdate1, '00:00:00'), v_end = timestamp(enddate1, '23:59:59');
  start transaction;
  -- The group row is locked so that the group cannot go while a scheme is
  -- added to it.
  select count(*) into v_n from paymentgroups where id = groupid1 for update;
  if v_n = 0 then
    rollback;
    leave main;
  end if;
  if operate1 > 0 then
    select count(*) into v_n from payments where id = operate1 and groupid = groupid1 for update;
    if v_n = 0 then
      rollback;
      set resval1 = 0;
      leave main;
    end if;
  end if;
  if operate1 = 0 then
    insert into payments (groupid, name, valid_step,
                          ton_step1, ton_step2, ton_step3, ton_step4, ton_step5,
                          rate_step1, rate_step2, rate_step3, rate_step4, rate_step5,
                          an_money, overdraft_money, other_money, reserve3,
                          startdate, enddate, in_using, editdate)
    values (groupid1, name1, valid_step1,
            ifnull(ton_step11, 0), ifnull(ton_step21, 0), ifnull(ton_step31, 0), ifnull(ton_step41, 0),
            ifnull(ton_step51, 0),
            ifnull(rate_step11, 0), ifnull(rate_step21, 0), ifnull(rate_step31, 0), ifnull(rate_step41, 0),
            ifnull(rate_step51, 0),
            v_an / 100, v_over / 100, v_other / 100, v_min / 100,
            v_start, v_end, 1, now());
    set resval1 = last_insert_id();
  else
    update payments
       set name = name1, valid_step = valid_step1,
           ton_step1 = ifnull(ton_step11, 0), ton_step2 = ifnull(ton_step21, 0),
           ton_step3 = ifnull(ton_step31, 0), ton_step4 = ifnull(ton_step41, 0),
           ton_step5 = ifnull(ton_step51, 0),
           rate_step1 = ifnull(rate_step11, 0), rate_step2 = ifnull(rate_step21, 0),
           rate_step3 = ifnull(rate_step31, 0), rate_step4 = ifnull(rate_step41, 0),
           rate_step5 = ifnull(rate_step51, 0),
           an_money = v_an / 100, overdraft_money = v_over / 100,
           other_money = v_other / 100, reserve3 = v_min / 100,
           startdate = v_start, enddate = v_end, in_using = 1, editdate = now()
     where id = operate1 and groupid = groupid1;
    set resval1 = operate1;
  end if;
  commit;
end$$

delimiter ;
