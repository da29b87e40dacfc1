-- The meter registry and the company's concentrators: registering a delivered
-- meter as a free meter row, correcting the reading at the start of the
-- period, and claiming a concentrator from the shared register.
--
-- Each runs in one transaction of its own, or, called inside a transaction
-- of the caller, takes part in it and neither commits nor rolls back (an
-- import's dry run rolls the calls back). A refused call changes nothing.

set sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

delimiter $$

-- Registers the meter whose address is watermeter_logic1 (1 to 16
-- hexadecimal digits, any case; watermeter_mac1 is not used) as a free
-- meter row of the company. A meter of type 2 ("other") needs no delivery:
-- its device row is created when there is none. Every other type needs the
-- company's own device row.
-- Result: the new customer id; 0 the address is registered already or the
-- base-meter number belongs to another meter; -1 bad input; -3 no device of
-- this company with that address.
create procedure IMPORT_COMPANYWATERINFO1(
  in workno1 varchar(64), in watermeter_logic1 varchar(32), in watermeter_mac1 varchar(32),
  in basetable_id1 varchar(64), in metertype1 int, in caliber1 int, in has_switch1 int,
  in model1 varchar(64), in rate1 int, in month_start_ton1 bigint, in last_ton_date1 varchar(32),
  in operator1 varchar(64), inout resval1 int)
  modifies sql data sql security invoker
main: begin
  declare v_logic varchar(32) default upper(trim(watermeter_logic1));
  declare v_base varchar(64) default trim(basetable_id1);
  declare v_mac bigint unsigned;
  declare v_owner, v_n int;
  declare v_found int default 1;
  declare v_serial varchar(32);
  declare v_own int default @@in_transaction = 0;
  declare continue handler for not found set v_found = 0;
  declare exit handler for sqlexception
  begin
    if v_own then
      rollback;
    end if;
    resignal;
  end;

  set resval1 = -1;
  if v_logic is null or v_logic not regexp '^[0-9A-F]{1,16}$'
     or metertype1 is null or metertype1 not in (0, 1, 2)
     or rate1 is null or rate1 < 1 or caliber1 is null or caliber1 < 0
     or has_switch1 is null or has_switch1 not in (0, 1)
     or month_start_ton1 is null or month_start_ton1 < 0 then
    leave main;
  end if;
  set v_mac = cast(conv(v_logic, 16, 10) as unsigned);

  if v_own then
    start transaction;
  end if;
  select company_id, serialno into v_owner, v_serial
    from tarn.watermeter_info where mac_addr = v_mac for update;
  if v_found = 0 and metertype1 = 2 then
    insert into tarn.watermeter_info (mac_addr, company_id, addtime) values (v_mac, get_company_id(), now());
    set v_owner = get_company_id(), v_serial = null;
  elseif v_found = 0 or v_owner <> get_company_id() then
    if v_own then
      rollback;
    end if;
    set resval1 = -3;
    leave main;
  end if;

  select count(*) into v_n from customer where watermeter_mac = v_mac;
  if v_n = 0 and v_base is not null and v_base <> '' then
    select count(*) into v_n from customer where basetable_id = v_base;
  end if;
  if v_n > 0 then
    if v_own then
      rollback;
    end if;
    set resval1 = 0;
    leave main;
  end if;

  insert into customer (charge_id, watermeter_mac, watermeter_logic, basetable_id, serialno, metertype,
                        caliber, has_switch, model, rate, rate1, month_start_ton, last_ton,
                        last_ton_date, inserttime)
  values ('', v_mac, v_logic, nullif(v_base, ''), v_serial, metertype1, caliber1, has_switch1,
          model1, rate1, 1, month_start_ton1, month_start_ton1,
          ifnull(cast(nullif(trim(last_ton_date1), '') as date), curdate()), now());
  set v_n = last_insert_id();
  insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype)
  values (v_n, concat(ifnull(workno1, ''), ' ', v_logic), '添加水表', operator1, v_mac, now(), 690);
  if v_own then
    commit;
  end if;
  set resval1 = v_n;
end$$

-- Sets the reading at the start of the current period of customer
-- customer_id1 to ton1 tons: month_start_ton = round(ton1 * rate / rate1),
-- rate1 NULL or 0 read as 1. The change is logged old -> new with memo1.
-- Result: 1 done; 0 no such customer; -1 bad input.
create procedure init_period_data(
  in customer_id1 int, in ton1 decimal(20,4), in memo1 varchar(255), in ctrluser1 varchar(64),
  in reserve1 int, inout resval1 int)
  modifies sql data sql security invoker
main: begin
  declare v_old, v_new bigint;
  declare v_rate, v_rate1 int;
  declare v_found int default 1;
  declare v_own int default @@in_transaction = 0;
  declare continue handler for not found set v_found = 0;
  declare exit handler for sqlexception
  begin
    if v_own then
      rollback;
    end if;
    resignal;
  end;

  set resval1 = -1;
  if customer_id1 is null or customer_id1 < 1 or ton1 is null then
    leave main;
  end if;
  if v_own then
    start transaction;
  end if;
  select month_start_ton, rate, rate1 into v_old, v_rate, v_rate1
    from customer where id = customer_id1 for update;
  if v_found = 0 then
    if v_own then
      rollback;
    end if;
    set resval1 = 0;
    leave main;
  end if;
  set v_new = round(ton1 * v_rate / if(ifnull(v_rate1, 0) = 0, 1, v_rate1));
  update customer set month_start_ton = v_new where id = customer_id1;
  insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype)
  select id, concat('初始周期原始数:', v_old, '->', v_new), memo1, ctrluser1, watermeter_mac, now(), 695
    from customer where id = customer_id1;
  if v_own then
    commit;
  end if;
  set resval1 = 1;
end$$

-- Makes concentrator jizhongqi_id1 of the shared register one of the
-- company's, or saves its company data again (edit). A concentrator another
-- company holds is refused, so two workstations adding the same free one
-- leave it with exactly one company.
-- Result: 1 saved; 0 no such concentrator; -1 held by another company (or
-- bad input).
create procedure IMPORT_JZQCUSTOMERINFO_1(
  in workno1 varchar(64), in jizhongqi_id1 int, in alias1 varchar(64), in install_pos1 varchar(128),
  in install_date1 date, in phonenumber1 varchar(32), in charge_start1 datetime, in charge_end1 datetime,
  in memo1 varchar(255), inout resval1 int)
  modifies sql data sql security invoker
main: begin
  declare v_owner int;
  declare v_found int default 1;
  declare v_own int default @@in_transaction = 0;
  declare continue handler for not found set v_found = 0;
  declare exit handler for sqlexception
  begin
    if v_own then
      rollback;
    end if;
    resignal;
  end;

  set resval1 = -1;
  if jizhongqi_id1 is null or jizhongqi_id1 < 1 then
    leave main;
  end if;
  if v_own then
    start transaction;
  end if;
  select company_id into v_owner from tarn.jizhongqi_info where id = jizhongqi_id1 for update;
  if v_found = 0 or v_owner not in (0, get_company_id()) then
    if v_own then
      rollback;
    end if;
    set resval1 = if(v_found = 0, 0, -1);
    leave main;
  end if;
  insert into jizhongqi_customer (jizhongqi_id, alias, install_pos, install_date, phonenumber,
                                  charge_start, charge_end, memo)
  values (jizhongqi_id1, alias1, install_pos1, install_date1, phonenumber1, charge_start1, charge_end1, memo1)
  on duplicate key update alias = values(alias), install_pos = values(install_pos),
    install_date = values(install_date), phonenumber = values(phonenumber),
    charge_start = values(charge_start), charge_end = values(charge_end), memo = values(memo);
  update tarn.jizhongqi_info set company_id = get_company_id() where id = jizhongqi_id1;
  if v_own then
    commit;
  end if;
  set resval1 = 1;
end$$

delimiter ;
