-- Meter exchanges and the clearing of a customer's logs (the money model is
-- described in 10_money.sql).
--
-- An account keeps its customer row, whose id the ledger, the settlements
-- and the logs refer to; an exchange moves the meter's identity columns
-- (address, base table, serial number, caliber, model, valve, rates, type)
-- between the account's row and the row of the other meter. Readings stay
-- continuous through exchange_meter_sum: the old meter's last reading minus
-- the new meter's first reading is added to it, so that reading +
-- exchange_meter_sum - month_start_ton is still the water used.
--
-- Every exchange writes one meter_exchange_log row per account (addresses in
-- decimal) and one customer_log row per account carrying the work number:
-- a call whose work number is already in customer_log changes nothing and
-- answers with that row's customer, so a lost connection may be repeated.
--
-- Result codes: > 0 done (the account's customer id, or the rows deleted
-- for del_meter_log, which may be 0); 0 a meter or customer named does not
-- exist; -1 bad input; -4 money not allowed; -6 conflict: a meter in the
-- wrong state, or a reversal refused.
--
-- customer_log.ctrltype written here: 2 replace (also with money), 3 swap,
-- 699 reversal of the newest replace, 697 money of a meter reset.

set sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

delimiter $$

-- The customer of the request with work number p_workno, NULL when the
-- number has not been seen. A plain read: it locks nothing.
create procedure exchange_done(in p_workno varchar(64), out p_customer int)
  reads sql data sql security invoker
begin
  declare continue handler for not found set p_customer = null;
  set p_customer = null;
  select customer_id into p_customer from customer_log where workno = p_workno order by id limit 1;
end$$

-- Swaps the meter identity columns of customer rows p_a and p_b (both
-- locked by the caller). The address is a unique key, so one row holds a
-- placeholder address while the other takes its new one.
create procedure exchange_swap_identity(in p_a int, in p_b int)
  modifies sql data sql security invoker
begin
  declare a_mac, b_mac bigint unsigned;
  declare a_logic, b_logic varchar(20) character set utf8mb4 collate utf8mb4_bin;
  declare a_base, b_base, a_model, b_model varchar(64);
  declare a_serial, b_serial varchar(32);
  declare a_caliber, b_caliber, a_switch, b_switch, a_rate, b_rate, a_rate1, b_rate1, a_type, b_type int;
  select watermeter_mac, watermeter_logic, basetable_id, serialno, caliber, model, has_switch, rate, rate1, metertype
    into a_mac, a_logic, a_base, a_serial, a_caliber, a_model, a_switch, a_rate, a_rate1, a_type
    from customer where id = p_a;
  select watermeter_mac, watermeter_logic, basetable_id, serialno, caliber, model, has_switch, rate, rate1, metertype
    into b_mac, b_logic, b_base, b_serial, b_caliber, b_model, b_switch, b_rate, b_rate1, b_type
    from customer where id = p_b;
  update customer set watermeter_mac = 18446744073709551615 - p_b where id = p_b;
  update customer
     set watermeter_mac = b_mac, watermeter_logic = b_logic, basetable_id = b_base, serialno = b_serial,
         caliber = b_caliber, model = b_model, has_switch = b_switch, rate = b_rate, rate1 = b_rate1,
         metertype = b_type
   where id = p_a;
  update customer
     set watermeter_mac = a_mac, watermeter_logic = a_logic, basetable_id = a_base, serialno = a_serial,
         caliber = a_caliber, model = a_model, has_switch = a_switch, rate = a_rate, rate1 = a_rate1,
         metertype = a_type
   where id = p_b;
end$$

-- Finds and locks, in id order, the customer rows of meters p_m1 and p_m2.
-- p_a / p_b: their ids (NULL when a meter has no row; both 0 when a row
-- changed its meter while this waited for it); p_bound_a / p_bound_b:
-- whether each is an account. Opens the caller's transaction.
create procedure exchange_lock_pair(in p_m1 bigint unsigned, in p_m2 bigint unsigned,
                                    out p_a int, out p_b int, out p_bound_a int, out p_bound_b int)
  modifies sql data sql security invoker
begin
  declare v_a, v_b, v_x int;
  declare v_am, v_bm bigint unsigned;
  declare v_ca, v_cb varchar(32);
  declare continue handler for not found begin end;
  set p_a = null, p_b = null, p_bound_a = 0, p_bound_b = 0;
  -- Read before the transaction, so that its snapshot starts after the locks.
  select id into v_a from customer where watermeter_mac = p_m1;
  select id into v_b from customer where watermeter_mac = p_m2;
  start transaction;
  if v_a is null or v_b is null then
    set p_a = v_a, p_b = v_b;
  else
    select id into v_x from customer where id = least(v_a, v_b) for update;
    select id into v_x from customer where id = greatest(v_a, v_b) for update;
    select watermeter_mac, charge_id into v_am, v_ca from customer where id = v_a for update;
    select watermeter_mac, charge_id into v_bm, v_cb from customer where id = v_b for update;
    if v_am = p_m1 and v_bm = p_m2 then
      set p_a = v_a, p_b = v_b,
          p_bound_a = (v_ca is not null and v_ca <> ''), p_bound_b = (v_cb is not null and v_cb <> '');
    else
      set p_a = 0, p_b = 0;
    end if;
  end if;
end$$

-- Exchanges meters. logic1 / logic2: upper-case hexadecimal addresses.
-- style1 2 (replace): the account on logic1 takes the free meter logic2;
-- reserve1 is the old meter's last reading, initdata1 the new meter's first.
-- style1 3 (swap): the accounts on logic1 and logic2 swap meters; reserve1
-- is logic1's reading, initdata1 logic2's.
-- style1 0 (reversal of the newest replace): the account on logic1 (the
-- record's new meter) takes back logic2 (its old meter, still free), with
-- initdata1 = the record's old last reading and reserve1 = its new first
-- reading, which takes the record's difference off the sum again; the
-- record is deleted, so a reversal happens once. Refused (-6) when the
-- account's newest record does not take logic2 out and put logic1 in (a
-- swap, an older record, one already reversed) or logic2 has an account.
-- Money moved by later corrections stays in the ledger.
create definer = 'tarn_definer'@'localhost' procedure exchange_meter(
  in workno1 varchar(64), in logic1 varchar(32), in logic2 varchar(32), in change_memo1 varchar(255),
  in change_info1 varchar(1024), in ctrluser1 varchar(64), in style1 int, in switchdate1 datetime,
  in initdata1 bigint, in reserve1 bigint, inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_workno varchar(64) default trim(workno1);
  declare v_l1 varchar(32) default upper(trim(logic1));
  declare v_l2 varchar(32) default upper(trim(logic2));
  declare v_when datetime default ifnull(switchdate1, now());
  declare v_m1, v_m2, v_rec_old, v_rec_new bigint unsigned;
  declare v_a, v_b, v_bound_a, v_bound_b, v_done, v_rec int;
  declare v_old_time datetime;
  declare continue handler for not found begin end;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -1;
  if v_workno is null or v_workno = '' or style1 is null or style1 not in (0, 2, 3)
     or v_l1 is null or v_l1 not regexp '^[0-9A-F]{1,16}$' or v_l2 is null or v_l2 not regexp '^[0-9A-F]{1,16}$'
     or initdata1 is null or initdata1 < 0 or reserve1 is null or reserve1 < 0 then
    leave main;
  end if;
  set v_m1 = cast(conv(v_l1, 16, 10) as unsigned), v_m2 = cast(conv(v_l2, 16, 10) as unsigned);
  if v_m1 = v_m2 then
    leave main;
  end if;
  call exchange_done(v_workno, v_done);
  if v_done is not null then
    set resval1 = v_done;
    leave main;
  end if;

  call exchange_lock_pair(v_m1, v_m2, v_a, v_b, v_bound_a, v_bound_b);
  if v_a is null or v_b is null then
    rollback;
    set resval1 = 0;
    leave main;
  end if;
  if v_a = 0 then
    rollback;
    set resval1 = -6;
    leave main;
  end if;
  -- A twin of this request that committed while this one waited.
  call exchange_done(v_workno, v_done);
  if v_done is not null then
    rollback;
    set resval1 = v_done;
    leave main;
  end if;
  if not v_bound_a or (style1 = 3) <> v_bound_b then
    rollback;
    set resval1 = -6;
    leave main;
  end if;
  if style1 = 0 then
    select id, oldmac_addr, newmac_addr into v_rec, v_rec_old, v_rec_new
      from meter_exchange_log where customer_id = v_a order by id desc limit 1 for update;
    if v_rec is null or v_rec_new <> v_m1 or v_rec_old <> v_m2 then
      rollback;
      set resval1 = -6;
      leave main;
    end if;
  end if;

  select node_updatetime into v_old_time from tarn.watermeter_info where mac_addr = v_m1;
  update customer set exchange_meter_sum = exchange_meter_sum + reserve1 - initdata1 where id = v_a;
  if style1 = 3 then
    update customer set exchange_meter_sum = exchange_meter_sum + initdata1 - reserve1 where id = v_b;
  end if;
  call exchange_swap_identity(v_a, v_b);

  if style1 = 0 then
    delete from meter_exchange_log where id = v_rec;
  else
    insert into meter_exchange_log (customer_id, oldmac_addr, oldlastton, oldupdatetime, newmac_addr,
                                    newfirstton, newupdatetime, exchangedate)
    values (v_a, v_m1, reserve1, v_old_time, v_m2, initdata1, v_when, v_when);
  end if;
  insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype, workno)
  values (v_a, change_info1, change_memo1, ctrluser1, v_m1, now(), case style1 when 0 then 699 else style1 end,
          v_workno);
  if style1 = 3 then
    set v_old_time = null;
    select node_updatetime into v_old_time from tarn.watermeter_info where mac_addr = v_m2;
    insert into meter_exchange_log (customer_id, oldmac_addr, oldlastton, oldupdatetime, newmac_addr,
                                    newfirstton, newupdatetime, exchangedate)
    values (v_b, v_m2, initdata1, v_old_time, v_m1, reserve1, v_when, v_when);
    insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype, workno)
    values (v_b, change_info1, change_memo1, ctrluser1, v_m2, now(), 3, v_workno);
  end if;
  commit;
  set resval1 = v_a;
end$$

-- Sets the balance of locked account p_id to p_fen fen through one
-- correction row of the ledger (paystyle 3, trade_no = the work number,
-- memo = p_memo) and adds the money to exchangeinits. A correction moves
-- save_money by its amount and leaves sumcharge and sum_charge_tons alone.
create procedure exchange_set_money(in p_id int, in p_fen bigint, in p_workno varchar(64),
                                    in p_user varchar(64), in p_memo varchar(255))
  modifies sql data sql security invoker
begin
  declare v_balance decimal(12,2);
  select save_money into v_balance from customer where id = p_id for update;
  insert into payment_log (customer_id, change_money, change_ton, change_datetime, paystyle, save_money,
                           username, trade_no, memo, workno)
  values (p_id, p_fen / 100 - v_balance, 0, now(), 3, v_balance, p_user, p_workno, left(p_memo, 255), p_workno);
  update customer
     set save_money = p_fen / 100, exchangeinits = exchangeinits + p_fen / 100
   where id = p_id;
end$$

-- Replaces the meter of the account on logic1 by the free meter logic2 as
-- exchange_meter style 2 does, for a meter that keeps money: initdata1 is
-- the money left on the old meter in fen, which becomes the balance;
-- reserve1 the new meter's initial tons. The sum grows by the old meter's
-- last reading minus reserve1 x rate (the new meter's units).
create definer = 'tarn_definer'@'localhost' procedure exchange_meter_money(
  in workno1 varchar(64), in logic1 varchar(32), in logic2 varchar(32), in change_memo1 varchar(255),
  in change_info1 varchar(1024), in ctrluser1 varchar(64), in style1 int, in switchdate1 datetime,
  in initdata1 bigint, in reserve1 bigint, inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_workno varchar(64) default trim(workno1);
  declare v_l1 varchar(32) default upper(trim(logic1));
  declare v_l2 varchar(32) default upper(trim(logic2));
  declare v_when datetime default ifnull(switchdate1, now());
  declare v_m1, v_m2 bigint unsigned;
  declare v_a, v_b, v_bound_a, v_bound_b, v_done, v_rate int;
  declare v_old_ton, v_new_first bigint;
  declare v_old_time datetime;
  declare continue handler for not found begin end;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -4;
  if initdata1 is null or initdata1 < 0 or initdata1 >= 1000000000000 then
    leave main;
  end if;
  set resval1 = -1;
  if v_workno is null or v_workno = '' or style1 is null or style1 <> 2
     or v_l1 is null or v_l1 not regexp '^[0-9A-F]{1,16}$' or v_l2 is null or v_l2 not regexp '^[0-9A-F]{1,16}$'
     or reserve1 is null or reserve1 < 0 then
    leave main;
  end if;
  set v_m1 = cast(conv(v_l1, 16, 10) as unsigned), v_m2 = cast(conv(v_l2, 16, 10) as unsigned);
  if v_m1 = v_m2 then
    leave main;
  end if;
  call exchange_done(v_workno, v_done);
  if v_done is not null then
    set resval1 = v_done;
    leave main;
  end if;

  call exchange_lock_pair(v_m1, v_m2, v_a, v_b, v_bound_a, v_bound_b);
  if v_a is null or v_b is null then
    rollback;
    set resval1 = 0;
    leave main;
  end if;
  if v_a = 0 then
    rollback;
    set resval1 = -6;
    leave main;
  end if;
  call exchange_done(v_workno, v_done);
  if v_done is not null then
    rollback;
    set resval1 = v_done;
    leave main;
  end if;
  if not v_bound_a or v_bound_b then
    rollback;
    set resval1 = -6;
    leave main;
  end if;

  select last_ton into v_old_ton from customer where id = v_a;
  select ton, node_updatetime into v_old_ton, v_old_time from tarn.watermeter_info where mac_addr = v_m1;
  select rate into v_rate from customer where id = v_b;
  set v_new_first = reserve1 * v_rate;
  update customer set exchange_meter_sum = exchange_meter_sum + ifnull(v_old_ton, 0) - v_new_first
   where id = v_a;
  call exchange_swap_identity(v_a, v_b);
  call exchange_set_money(v_a, initdata1, v_workno, ctrluser1, change_info1);
  insert into meter_exchange_log (customer_id, oldmac_addr, oldlastton, oldupdatetime, newmac_addr,
                                  newfirstton, newupdatetime, exchangedate)
  values (v_a, v_m1, ifnull(v_old_ton, 0), v_old_time, v_m2, v_new_first, v_when, v_when);
  insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype, workno)
  values (v_a, change_info1, change_memo1, ctrluser1, v_m1, now(), 2, v_workno);
  commit;
  set resval1 = v_a;
end$$

-- Resets the money of account customerid1 to initmoney1 yuan (text, two
-- decimals at most) through one correction row; initdata1 > 0 also sets the
-- period start reading to initdata1 tons in meter units plus the sum.
-- change_memo1: the reason, kept in customer_log.
create definer = 'tarn_definer'@'localhost' procedure return_meter_money(
  in workno1 varchar(64), in change_info1 varchar(1024), in ctrluser1 varchar(64), in customerid1 int,
  in initmoney1 varchar(64), in initdata1 bigint, in change_memo1 varchar(255), inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_workno varchar(64) default trim(workno1);
  declare v_fen bigint default money_fen(initmoney1);
  declare v_id, v_done int;
  declare v_charge varchar(32);
  declare v_mac bigint unsigned;
  declare continue handler for not found set v_id = null;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -4;
  if v_fen is null or v_fen < 0 then
    leave main;
  end if;
  set resval1 = -1;
  if v_workno is null or v_workno = '' or customerid1 is null or initdata1 is null or initdata1 < 0 then
    leave main;
  end if;
  call exchange_done(v_workno, v_done);
  if v_done is not null then
    set resval1 = v_done;
    leave main;
  end if;

  start transaction;
  select id, charge_id, watermeter_mac into v_id, v_charge, v_mac from customer where id = customerid1 for update;
  call exchange_done(v_workno, v_done);
  if v_done is not null then
    rollback;
    set resval1 = v_done;
    leave main;
  end if;
  if v_id is null or v_charge is null or v_charge = '' then
    rollback;
    set resval1 = 0;
    leave main;
  end if;
  call exchange_set_money(v_id, v_fen, v_workno, ctrluser1, change_info1);
  if initdata1 > 0 then
    update customer set month_start_ton = initdata1 * rate + exchange_meter_sum where id = v_id;
  end if;
  insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype, workno)
  values (v_id, change_info1, change_memo1, ctrluser1, v_mac, now(), 697, v_workno);
  commit;
  set resval1 = v_id;
end$$

-- Clears the logs of customer customer_id1 up to the end of day enddate1
-- ("yyyy-MM-dd"): its customer_log rows and its meter's reports, current
-- and archived. Daily totals, payments, settlements, exchange and exception
-- records stay: money and statistics depend on them. One error_log row
-- (code 696) names the operator, the work number, the customer, the day and
-- the counts. Result: the rows deleted; -1 an unknown customer or a bad day.
create procedure del_meter_log(
  in customer_id1 int, in enddate1 varchar(32), in username1 varchar(64), in workno1 varchar(64),
  in reserve1 int, in reserve2 varchar(64), inout resval1 int)
  modifies sql data sql security invoker
main: begin
  declare v_id int;
  declare v_mac bigint unsigned;
  declare v_end datetime;
  declare v_logs, v_reports, v_archived int default 0;
  declare continue handler for not found set v_id = null;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -1;
  if customer_id1 is null or enddate1 is null or trim(enddate1) not regexp '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' then
    leave main;
  end if;
  set v_end = str_to_date(trim(enddate1), '%Y-%m-%d');
  if v_end is null then
    leave main;
  end if;
  set v_end = v_end + interval 1 day;

  start transaction;
  select id, watermeter_mac into v_id, v_mac from customer where id = customer_id1 for update;
  if v_id is null then
    rollback;
    leave main;
  end if;
  delete from customer_log where customer_id = v_id and ctrltime < v_end;
  set v_logs = row_count();
  delete from tarn.watermeter_log where mac_addr = v_mac and node_updatetime < v_end;
  set v_reports = row_count();
  delete from tarn.watermeter_log_history where mac_addr = v_mac and node_updatetime < v_end;
  set v_archived = row_count();
  insert into error_log (workno, errormemo, errorid, edittime)
  values (username1, concat('清除日志 ', ifnull(workno1, ''), ' 用户', v_id, ' 至', date(v_end - interval 1 day),
                            ': 操作日志', v_logs, ' 上报', v_reports, ' 归档', v_archived), 696, now());
  commit;
  set resval1 = v_logs + v_reports + v_archived;
end$$

delimiter ;
