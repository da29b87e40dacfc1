-- Views the client reads. They must stay mergeable (no GROUP BY, DISTINCT,
-- UNION or derived table) so that a filter on customer.id, building_id,
-- house_id or watermeter_logic reaches the customer indexes and a page of 50
-- rows costs 50 rows of work. Per-customer figures come from subqueries that
-- read one index entry range of their own table.
--
-- Units: ton, payment_ton, month_start_ton and last_ton are tons (meter units
-- divided by rate, two decimals), so that ton - last_ton is the period's use
-- in tons; lastreaddata is the meter's raw reading in meter units.
--
-- Statements join these views unqualified with tarn.meter_daylog and with
-- derived tables carrying meter_macaddr and tons: the views must not have
-- columns named meter_macaddr, usedate, startton, endton, ifstop, tons or
-- company_id, and jizhongqi_view must not have counts.

-- Customer rows with their device, area, block, signal and exchange count.
-- The signal is that of the hub that heard the meter last (ties: the hub
-- with the higher id), or the meter's own for meters without a hub (NB).
create or replace sql security invoker view customer_info as
select c.id, c.name, c.charge_id, c.watermeter_logic, c.watermeter_mac,
       c.building_id, c.house_id, b.name as building_name, h.name as house_name,
       ifnull((select r.rssi from tarn.jizhongqi_watermeter r where r.watermeter_mac = c.watermeter_mac
               order by r.node_updatetime desc, r.jizhongqi_id desc limit 1), w.rssi) as rssi,
       c.meter_reader_no,
       cast(w.ton / c.rate as decimal(14,2)) as ton,
       cast(greatest(0, w.ton + c.exchange_meter_sum - c.month_start_ton) / c.rate as decimal(14,2)) as payment_ton,
       cast(c.month_start_ton / c.rate as decimal(14,2)) as month_start_ton,
       cast(c.last_ton / c.rate as decimal(14,2)) as last_ton,
       c.last_ton_date,
       w.ton as lastreaddata,
       c.cardnumber, c.mobile, c.phone, c.address, c.email, c.buildtime, c.inserttime,
       c.is_check, c.checkman, c.checktime, c.has_switch, w.switch_status, c.caliber, c.rate,
       (select count(*) from meter_exchange_log x where x.customer_id = c.id) as change_times,
       c.install_position, c.memo, w.node_updatetime, w.addtime,
       c.name2, c.cardnumber2, c.mobile2, c.save_money, c.payment_type, c.auto_updatetime,
       c.curperiodmoney, c.curperiodcharge, c.wwpaccountid, c.flowlimitalarm, c.reserve1,
       c.basetable_id, c.persons, w.version, c.serialno, c.payments_id, c.sumcharge,
       c.metertype, c.rate1, c.model, c.sum_charge_tons, c.exchangeinits, c.exchange_meter_sum,
       c.balanceperiod, c.chargetime, w.server_updatetime, w.battery, w.waittime
from customer c
left join tarn.watermeter_info w on w.mac_addr = c.watermeter_mac
left join building b on b.id = c.building_id
left join house h on h.id = c.house_id and h.building_id = c.building_id;

-- The same, limited to customers of accepted areas.
create or replace sql security invoker view customer_info_check as
select ci.* from customer_info ci
join building ab on ab.id = ci.building_id and ab.is_check = 1;

-- One row per block of an area (house_id 0 when the area has no block),
-- ordered by area and block. counts is the number of accounts in the area
-- (repeated on every block row: the area tree takes an area's count from its
-- first row); house_counts that of the block. The tree is read whole, so the
-- counts come from grouped scans of the customer area index, each made once
-- (the inner grouping keeps the area count from being recomputed per block).
create or replace sql security invoker view building_tree as
select b.id as building_id, ifnull(h.id, 0) as house_id, b.name as building_name, h.name as house_name,
       b.read_freq, ifnull(b.is_check, 0) as building_ischeck, ifnull(h.is_check, 0) as house_ischeck,
       b.region, ifnull(ac.counts, 0) as counts, ifnull(hc.counts, 0) as house_counts
from building b
left join house h on h.building_id = b.id
left join (select q.building_id, sum(q.counts) as counts
           from (select building_id, house_id, count(*) as counts from customer
                 where charge_id <> '' group by building_id, house_id) q
           group by q.building_id) ac on ac.building_id = b.id
left join (select q.building_id, q.house_id, sum(q.counts) as counts
           from (select building_id, house_id, count(*) as counts from customer
                 where charge_id <> '' group by building_id, house_id) q
           group by q.building_id, q.house_id) hc
       on hc.building_id = b.id and hc.house_id = ifnull(h.id, 0)
order by b.id, h.id;

create or replace sql security invoker view building_tree_check as
select * from building_tree where building_ischeck = 1;

-- Every price scheme, keyed by its group (and by 0 for the default group's);
-- the scheme in force at a moment is the one scheme_in_force names.
create or replace sql security invoker view payment_view as
select p.id, p.groupid, g.name as groupname, p.name, p.valid_step,
       p.ton_step1, p.ton_step2, p.ton_step3, p.ton_step4, p.ton_step5,
       p.rate_step1, p.rate_step2, p.rate_step3, p.rate_step4, p.rate_step5,
       p.an_money, p.overdraft_money, p.other_money, p.reserve3,
       p.startdate, p.enddate, p.in_using, p.editdate
from payments p
join paymentgroups g on g.id = p.groupid
union all
-- Customers bound to group 0 ("缺省") are priced by the default group.
select p.id, 0 as groupid, g.name as groupname, p.name, p.valid_step,
       p.ton_step1, p.ton_step2, p.ton_step3, p.ton_step4, p.ton_step5,
       p.rate_step1, p.rate_step2, p.rate_step3, p.rate_step4, p.rate_step5,
       p.an_money, p.overdraft_money, p.other_money, p.reserve3,
       p.startdate, p.enddate, p.in_using, p.editdate
from payments p
join paymentgroups g on g.id = p.groupid
where g.in_using = 1;

-- The company's hubs. A hub is online when it reported within a day.
create or replace sql security invoker view jizhongqi_view as
select i.id, j.jizhongqi_id, j.alias, i.mac_addr,
       if(i.node_updatetime > now() - interval 1 day, 1, 0) as is_online,
       j.is_check, i.rssi, i.msg_count_max, i.uart_msg_count, i.voltage, i.addtime, i.node_updatetime,
       j.install_pos, j.install_date, j.phonenumber, j.charge_start, j.charge_end, i.iccid, i.iccid2, j.memo,
       i.freq_rx, i.freq_tx, i.bw, i.factor, i.preamble, i.mcc, i.mnc, i.lac, i.cell_id,
       i.version, j.checkman, j.checktime
from jizhongqi_customer j
join tarn.jizhongqi_info i on i.id = j.jizhongqi_id;

-- Meters heard by each of the company's hubs.
create or replace sql security invoker view jizhongqi_count as
select w.jizhongqi_id, count(*) as counts
from tarn.jizhongqi_watermeter w
join jizhongqi_customer j on j.jizhongqi_id = w.jizhongqi_id
group by w.jizhongqi_id;

-- Devices of the company, with their hexadecimal address. No jizhongqi_id
-- here: it is joined with the hub relation table unqualified.
create or replace sql security invoker view watermeter_view as
select w.mac_addr, w.ton, w.switch_status, w.pin_status, w.bw, w.factor, w.preamble, w.freq_rx, w.freq_tx,
       w.waittime, w.battery, w.addtime, w.company_id,
       cast(conv(w.mac_addr, 10, 16) as char(20) character set utf8mb4) collate utf8mb4_bin as watermeter_logic,
       w.rssi, w.rssi_count, w.serialno, w.devicetype, w.version, w.tonoffset, w.node_updatetime,
       w.server_updatetime
from tarn.watermeter_info w
where w.company_id = get_company_id();

-- Reports of the company's meters: current and archived. Both have the same
-- columns, in the same order (the client unites them).
create or replace sql security invoker view watermeter_log_view as
select l.id, c.id as customer_id, l.mac_addr, l.jizhongqi_id, c.name, c.charge_id, c.install_position,
       l.ton, l.freq_rx, l.freq_tx, l.switch_status, l.battery, l.rssi, l.pin_status, l.alias,
       l.node_updatetime, l.server_updatetime
from tarn.watermeter_log l
join customer c on c.watermeter_mac = l.mac_addr;

create or replace sql security invoker view watermeter_log_history_view as
select l.id, c.id as customer_id, l.mac_addr, l.jizhongqi_id, c.name, c.charge_id, c.install_position,
       l.ton, l.freq_rx, l.freq_tx, l.switch_status, l.battery, l.rssi, l.pin_status, l.alias,
       l.node_updatetime, l.server_updatetime
from tarn.watermeter_log_history l
join customer c on c.watermeter_mac = l.mac_addr;
