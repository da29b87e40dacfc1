-- Card-system accounts for the demonstration, run in a company schema after
-- demo.sql (scripts/run does it): five card meters whose addresses, like
-- those "系统开户" gives out, are "1" + the company id in four digits + seven
-- digits, so the card writer can write them. The first account gets a
-- top-up. Running it again changes nothing.
set @cid = get_company_id();
set @card_prefix = concat('1', lpad(@cid % 10000, 4, '0'));
set @card_first = (select ifnull(max(id), 0) + 1 from customer);

create temporary table demo_card_no (n int primary key);
insert into demo_card_no values (1), (2), (3), (4), (5);

create temporary table demo_card as
select c.*, k.n as card_no
from customer c
join demo_card_no k
where c.id = (select min(id) from customer where id > 2 and charge_id <> '')
  and not exists (select 1 from customer x
                  where x.watermeter_logic = concat(@card_prefix, lpad(k.n, 7, '0')));

update demo_card
   set id = @card_first + card_no - 1,
       charge_id = concat('7', lpad(@card_first + card_no - 1, 7, '0')),
       watermeter_logic = concat(@card_prefix, lpad(card_no, 7, '0')),
       watermeter_mac = conv(concat(@card_prefix, lpad(card_no, 7, '0')), 16, 10),
       basetable_id = null, serialno = null,
       name = concat('卡表用户', card_no),
       save_money = 0, sumcharge = 0, sum_charge_tons = 0, curperiodmoney = 0, curperiodcharge = 0,
       exchange_meter_sum = 0, month_start_ton = 0, last_ton = 0;
alter table demo_card drop column card_no;

insert into tarn.watermeter_info (mac_addr, company_id, vendor_id, devicetype, ton, switch_status, battery,
  version, node_updatetime, server_updatetime)
select watermeter_mac, @cid, 1, 51, 0, 2, 360, 33, now(), curdate() from demo_card
on duplicate key update company_id = values(company_id), devicetype = 51;
insert into customer select * from demo_card;

-- The first card account's top-up, once (the work number makes a rerun a no-op).
set @card1 = (select id from customer where watermeter_logic = concat(@card_prefix, '0000001'));
set @r = 0;
call CUSTOMER_CHARGE(concat('DEMOCARD-', @card1), @card1, '30', '管理员', 1, @r);

drop temporary table demo_card;
drop temporary table demo_card_no;
