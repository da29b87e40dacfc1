-- Customer accounts: saving an account and removing one (the money model is
-- described in 10_money.sql).

set sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

delimiter $$

-- Saves the account data of customer id3, or, with id3 = 0, binds a new
-- account to the free meter row (no payment number) whose address is
-- watermeter_logic3 (hexadecimal, any case). payment_type3 is the other type
-- times 100 plus the payment kind (101: collective invoice, prepaid);
-- building_id3, house_id3 and payments_id3 of -1 keep what the row has,
-- payments_id3 0 binds the default group. resval1 brings the number of
-- persons (1 when missing or below 1).
-- Result: the customer id; -1 bad input or no such (free) meter row;
-- -6 the payment number belongs to another account. Called inside a
-- transaction of the caller it takes part in it and neither commits nor
-- rolls back; the caller decides by the result.
create procedure UPDATE_CUSTOMER(
  in workno3 varchar(64), in username3 varchar(64), in id3 int,
  in watermeter_mac3 bigint unsigned, in watermeter_logic3 varchar(32),
  in meter_reader_no3 varchar(32), in name3 varchar(64), in cardnumber3 varchar(32),
  in mobile3 varchar(32), in phone3 varchar(32), in address3 varchar(255),
  in charge_id3 varchar(32), in building_id3 int, in house_id3 int,
  in memo3 varchar(255), in buildtime3 datetime, in install_position3 varchar(64),
  in payment_type3 int, in payments_id3 int, in reserve3 int,
  inout resval1 int)
  modifies sql data sql security invoker
main: begin
  declare v_id, v_n int;
  declare v_old_charge varchar(32);
  declare v_mac bigint unsigned;
  declare v_logic varchar(32) default upper(trim(watermeter_logic3));
  declare v_charge varchar(32) default trim(charge_id3);
  declare v_persons int default if(resval1 >= 1, resval1, 1);
  -- Called inside a transaction of the caller (account opening creates the
  -- meter row in the same one), it joins that transaction and leaves commit
  -- and rollback to the caller.
  declare v_own int default @@in_transaction = 0;
  declare continue handler for not found set v_id = null;
  declare exit handler for 1062
  begin
    if v_own then
      rollback;
    end if;
    set resval1 = -6;
  end;
  declare exit handler for sqlexception
  begin
    if v_own then
      rollback;
    end if;
    resignal;
  end;

  set resval1 = -1;
  if v_charge is null or v_charge = ''
     or payment_type3 is null or payment_type3 < 0 or payment_type3 mod 100 > 4 or payment_type3 div 100 > 1
     or payments_id3 is null or payments_id3 < -1
     or building_id3 is null or building_id3 < -1 or house_id3 is null or house_id3 < -1
     or id3 is null or id3 < 0 then
    leave main;
  end if;
  if id3 = 0 and (v_logic is null or v_logic not regexp '^[0-9A-F]{1,16}$') then
    leave main;
  end if;

  if v_own then
    start transaction;
  end if;
  if id3 > 0 then
    select id, charge_id, watermeter_mac into v_id, v_old_charge, v_mac
      from customer where id = id3 for update;
  else
    select id, charge_id, watermeter_mac into v_id, v_old_charge, v_mac
      from customer
     where watermeter_mac = cast(conv(v_logic, 16, 10) as unsigned)
       and (charge_id is null or charge_id = '')
       for update;
  end if;
  if v_id is null then
    if v_own then
      rollback;
    end if;
    leave main;
  end if;
  if payments_id3 > 0 then
    -- Shared lock: a group being deleted cannot gain a customer meanwhile.
    select count(*) into v_n from paymentgroups where id = payments_id3 lock in share mode;
    if v_n = 0 then
      if v_own then
        rollback;
      end if;
      leave main;
    end if;
  end if;
  select count(*) into v_n from customer where charge_id = v_charge and id <> v_id;
  if v_n > 0 then
    if v_own then
      rollback;
    end if;
    set resval1 = -6;
    leave main;
  end if;

  update customer
     set charge_id = v_charge,
         name = name3, meter_reader_no = meter_reader_no3, cardnumber = cardnumber3,
         mobile = mobile3, phone = phone3, address = address3,
         install_position = install_position3, memo = memo3,
         buildtime = ifnull(buildtime3, ifnull(buildtime, now())),
         inserttime = ifnull(inserttime, now()),
         flowlimitalarm = ifnull(reserve3, 0), persons = v_persons,
         payment_type = payment_type3 mod 100, reserve1 = payment_type3 div 100,
         building_id = if(building_id3 = -1, building_id, building_id3),
         house_id = if(house_id3 = -1, house_id, house_id3),
         payments_id = if(payments_id3 = -1, payments_id, payments_id3)
   where id = v_id;
  insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype)
  values (v_id, concat(ifnull(workno3, ''), ' ', v_charge),
          if(v_old_charge is null or v_old_charge = '', '开户', '修改用户资料'),
          username3, v_mac, now(), 694);
  if v_own then
    commit;
  end if;
  set resval1 = v_id;
end$$

-- Removes a customer row. reserve1 = 1 deletes the account (the meter stays
-- registered with the company); reserve1 = 0 returns the meter to the
-- vendor: the row goes and the device leaves the company. The row is named
-- by customer_id1, or with customer_id1 = 0 by its meter address in
-- reserve2 (hexadecimal). The row is kept as it stood in customer_bak,
-- stamped with the time of removal and the operator; its top-ups and
-- settlements stay in payment_log and billing. enddate1 is not needed: the
-- server's clock stamps the removal.
-- The balance leaves the register with the row, so this runs as the
-- definer: the client account may not delete customer rows or write
-- customer_bak itself. A repeated call finds no row and returns 0.
-- Result: 1 removed; 0 no such row; -1 bad input. Called inside a
-- transaction of the caller it takes part in it and neither commits nor
-- rolls back (a dry run rolls the whole batch back).
create definer = 'tarn_definer'@'localhost' procedure return_vendor_meter(
  in customer_id1 int, in enddate1 varchar(32), in username1 varchar(64),
  in workno1 varchar(64), in reserve1 int, in reserve2 varchar(32),
  inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_id int;
  declare v_mac bigint unsigned;
  declare v_logic varchar(32) default upper(trim(reserve2));
  declare v_own int default @@in_transaction = 0;
  declare continue handler for not found set v_id = null;
  declare exit handler for sqlexception
  begin
    if v_own then
      rollback;
    end if;
    resignal;
  end;

  set resval1 = -1;
  if reserve1 is null or reserve1 not in (0, 1) or customer_id1 is null or customer_id1 < 0 then
    leave main;
  end if;
  if customer_id1 = 0 and (v_logic is null or v_logic not regexp '^[0-9A-F]{1,16}$') then
    leave main;
  end if;

  if v_own then
    start transaction;
  end if;
  if customer_id1 > 0 then
    select id, watermeter_mac into v_id, v_mac from customer where id = customer_id1 for update;
  else
    select id, watermeter_mac into v_id, v_mac from customer
     where watermeter_mac = cast(conv(v_logic, 16, 10) as unsigned) for update;
  end if;
  if v_id is null then
    if v_own then
      rollback;
    end if;
    set resval1 = 0;
    leave main;
  end if;

  insert into customer_bak (
    id, charge_id, watermeter_mac, watermeter_logic, basetable_id, serialno, name, mobile, phone,
    cardnumber, address, install_position, meter_reader_no, memo, email, name2, cardnumber2, mobile2,
    building_id, house_id, buildtime, inserttime, persons, payments_id, payment_type, reserve1,
    metertype, rate, rate1, caliber, model, has_switch, flowlimitalarm, save_money, sumcharge,
    sum_charge_tons, curperiodmoney, curperiodcharge, chargetime, exchangeinits, exchange_meter_sum,
    month_start_ton, last_ton, last_ton_date, auto_updatetime, balanceperiod, is_check, checkman,
    checktime, wwpaccountid, orig_buildtime, workno, ctrluser)
  select
    id, charge_id, watermeter_mac, watermeter_logic, basetable_id, serialno, name, mobile, phone,
    cardnumber, address, install_position, meter_reader_no, memo, email, name2, cardnumber2, mobile2,
    building_id, house_id, now(), inserttime, persons, payments_id, payment_type, reserve1,
    metertype, rate, rate1, caliber, model, has_switch, flowlimitalarm, save_money, sumcharge,
    sum_charge_tons, curperiodmoney, curperiodcharge, chargetime, exchangeinits, exchange_meter_sum,
    month_start_ton, last_ton, last_ton_date, auto_updatetime, balanceperiod, is_check, checkman,
    checktime, wwpaccountid, buildtime, workno1, username1
  from customer where id = v_id;
  delete from meter_relate where summeter_id = v_id or sonmeter_id = v_id;
  delete from customer where id = v_id;
  if reserve1 = 0 then
    update tarn.watermeter_info set company_id = 0 where mac_addr = v_mac and company_id = get_company_id();
  end if;
  insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype)
  values (v_id, ifnull(workno1, ''), if(reserve1 = 1, '删除用户', '退还水表'), username1, v_mac, now(),
          if(reserve1 = 1, 693, 692));
  if v_own then
    commit;
  end if;
  set resval1 = 1;
end$$

delimiter ;
