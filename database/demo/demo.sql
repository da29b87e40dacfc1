-- Demonstration data for one company. Run by database/install --demo with the
-- company schema as the default database, after these session variables:
--   @company_id, @prepaid, @customers, @areas, @blocks, @big_area
--
-- Everything is generated set-wise from the sequence engine (seq_1_to_N), so
-- 100,000 customers take seconds. Values derive from the customer number i,
-- so every run gives the same data for the same arguments (dates are relative
-- to today).
--
-- The story: readings are known for 61 days (day 0 .. day 60 = yesterday).
-- Accounts were accepted on day 30, which set month_start_ton and last_ton
-- to that day's reading and started the current period; top-ups came after
-- that (prepaid companies only). The balance is money topped up minus the fee
-- of the period's use:   save_money = sumcharge - curperiodmoney

set @cid = @company_id;
set @now = now(), @today = curdate();
set @day0 = @today - interval 61 day;            -- day d is @day0 + d days; day 60 is yesterday
set @total = @customers + @big_area;              -- accounts
set @all_areas = @areas + if(@big_area > 0, 1, 0);
-- Address ranges of this company's demo devices. Meters and collectors fit in
-- 32 bits; NB meters lie above 2^32 (15 hexadecimal digits).
set @meter_base = 0x40000000 + (@cid % 1024) * 0x100000;
set @nb_base = 0x860000000000000 + (@cid % 4096) * 0x100000;
set @col_base = 0x3C000000 + (@cid % 1024) * 0x100;
-- Small companies get a report a day and 60 days of daily totals; big ones
-- (benchmarks) only the latest report and the last 7 days of totals.
set @daily_reports = (@total <= 10000);
set @first_day = if(@total <= 20000, 1, 54);
-- Hubs hear about 200 meters each; small blocks share one.
set @blocks_per_hub = greatest(1, round(200 * @areas * @blocks / greatest(@customers, 1)));

delimiter //
create procedure demo_check()
begin
  if @total + 100 > 0x100000 then
    signal sqlstate '45000' set message_text = 'demo: at most 1,048,000 customers in all';
  end if;
  if exists (select 1 from tarn.watermeter_info
             where company_id <> @cid
               and (mac_addr between @meter_base and @meter_base + 0xFFFFF
                    or mac_addr between @nb_base and @nb_base + 0xFFFFF
                    or mac_addr between @col_base and @col_base + 0xFF)) then
    signal sqlstate '45000'
      set message_text = 'demo: the address range of this company id is used by another company';
  end if;
  if exists (select 1 from tarn.jizhongqi_info
             where company_id <> @cid
               and (mac_addr like concat('86', lpad(@cid % 10000, 4, '0'), '_________')
                    or mac_addr like concat(lpad(@cid % 1000, 3, '0'), '________'))) then
    signal sqlstate '45000'
      set message_text = 'demo: the hub addresses of this company id are used by another company';
  end if;
end//
delimiter ;
call demo_check();
drop procedure demo_check;

-- ---------------------------------------------------------------------------
-- Remove what an earlier demo of this company left in the shared schema.
delete from tarn.jizhongqi_watermeter
  where jizhongqi_id in (select id from tarn.jizhongqi_info where company_id = @cid);
delete from tarn.jizhongqi_watermeter where watermeter_mac between @meter_base and @meter_base + 0xFFFFF;
delete from tarn.jizhongqi_info where company_id = @cid;
delete from tarn.watermeter_log where mac_addr between @meter_base and @meter_base + 0xFFFFF;
delete from tarn.watermeter_log where mac_addr between @nb_base and @nb_base + 0xFFFFF;
delete from tarn.watermeter_log_history where mac_addr between @meter_base and @meter_base + 0xFFFFF;
delete from tarn.watermeter_log_history where mac_addr between @nb_base and @nb_base + 0xFFFFF;
delete from tarn.meter_daylog where meter_macaddr between @meter_base and @meter_base + 0xFFFFF;
delete from tarn.meter_daylog where meter_macaddr between @nb_base and @nb_base + 0xFFFFF;
delete from tarn.watermeter_cfg where mac_addr between @nb_base and @nb_base + 0xFFFFF;
delete from tarn.watermeter_info where company_id = @cid;
delete gu from tarn.my_group_users gu join tarn.my_users u on u.id = gu.user_id where u.company_id = @cid;
delete gu from tarn.my_group_users gu join tarn.my_groups g on g.id = gu.group_id where g.company_id = @cid;
delete from tarn.my_users where company_id = @cid;
delete from tarn.my_groups where company_id = @cid;

-- ---------------------------------------------------------------------------
-- Areas and blocks. Area a has blocks 1..@blocks with ids (a-1)*@blocks + b.
-- The extra big area (when asked for) is the last one and is accepted.
create temporary table demo_area (
  a int primary key, name varchar(64), accepted int
) engine=InnoDB;
insert into demo_area
select seq,
       if(@big_area > 0 and seq = @all_areas, '东湖国际社区',
          concat(elt(1 + (seq - 1) % 40,
            '幸福花园', '阳光小区', '金色家园', '翠湖苑', '锦绣华庭', '和平里', '书香门第', '龙湖花园',
            '枫林湾', '滨江花园', '梧桐苑', '紫荆城', '桂花园', '春晓小区', '明珠公寓', '绿洲新村',
            '清水湾', '御景湾', '东方名苑', '世纪花园', '文华小区', '南山居', '西湖人家', '北辰佳园',
            '星河湾', '碧水云天', '怡景苑', '长乐新村', '丽都花园', '香樟园', '红枫小区', '百合苑',
            '天鹅湖', '新华里', '嘉禾苑', '兴隆小区', '学府花园', '汇景新城', '荷塘月色', '青年公寓'),
                 if(seq > 40, concat((seq - 1) div 40 + 1, '期'), ''))),
       if(@big_area > 0 and seq = @all_areas, 1, if(seq % 4 = 3, 0, 1))
from seq_1_to_200000 where seq <= @all_areas;

insert into building (id, name, address, region, read_freq, isvalid, is_check, checktime, checkman)
select a, name, concat('东湖区', elt(1 + a % 6, '人民路', '解放路', '中山路', '建设路', '和平路', '文化路'),
                       (a * 7) % 300 + 1, '号'),
       elt(1 + a % 4, '城东片区', '城西片区', '城南片区', '城北片区'),
       a % 3, 1, accepted, if(accepted = 1, @day0 + interval 30 day, null), if(accepted = 1, '管理员', null)
from demo_area;

insert into house (id, building_id, name, isvalid, is_check, checktime, checkman)
select (d.a - 1) * @blocks + s.seq, d.a, concat(s.seq, '栋'), 1, d.accepted,
       if(d.accepted = 1, @day0 + interval 30 day, null), if(d.accepted = 1, '管理员', null)
from demo_area d join seq_1_to_100 s on s.seq <= @blocks;

-- ---------------------------------------------------------------------------
-- One working row per account: where it lives and how its meter reads.
--   f(d) = base + use * d + (i*d mod 7, unless vacant)   reading at the end of day d
create temporary table demo_cust (
  i int primary key,
  a int, b int, rank_in_block int,
  mac bigint unsigned, nb int,
  grp int, base bigint, use_per_day int, vacant int, last_day int,
  hub_key bigint, ems bigint,
  f30 bigint as (base + use_per_day * 30 + if(vacant = 1, 0, (i * 30) % 7)) virtual,
  ton_now bigint as (base + use_per_day * last_day + if(vacant = 1, 0, (i * last_day) % 7) + use_per_day div 3) virtual,
  -- the fee of the current period's use (rate 100): group 1 has 20 t at
  -- 3.50, up to 30 t at 4.50, then 7.00; group 2 one price of 6.00
  cur_fee decimal(12,2) as (round(if(grp = 2, 600 * (ton_now - f30) / 100,
      350 * least((ton_now - f30) / 100, 20) + 450 * greatest(0, least((ton_now - f30) / 100, 30) - 20)
      + 700 * greatest(0, (ton_now - f30) / 100 - 30)), 0) / 100) virtual,
  key demo_cust_hub (hub_key)
) engine=InnoDB;
insert into demo_cust (i, a, b, rank_in_block, mac, nb, grp, base, use_per_day, vacant, last_day, ems, hub_key)
select s.seq,
       if(s.seq <= @customers, 1 + (s.seq - 1) % @areas, @all_areas),
       if(s.seq <= @customers, 1 + ((s.seq - 1) div @areas) % @blocks, 1 + (s.seq - @customers - 1) % @blocks),
       if(s.seq <= @customers, (s.seq - 1) div (@areas * @blocks), (s.seq - @customers - 1) div @blocks),
       if(s.seq % 100 = 7, @nb_base + s.seq, @meter_base + s.seq),
       if(s.seq % 100 = 7, 1, 0),
       if(s.seq % 10 = 5, 2, 1),
       1000 + (s.seq * 7919) % 500000,
       case when s.seq <= 2 then 2000                -- master meters
            when s.seq % 37 = 0 then 0               -- vacant homes
            when s.seq % 211 = 0 then 300            -- leaking pipes
            else 10 + (s.seq * 13) % 60 end,
       if(s.seq % 37 = 0 and s.seq > 2, 1, 0),
       if(s.seq % 53 = 0, 57, 60),                   -- silent for the last three days
       if(s.seq % 1000 = 3, 87654 - cast(1000 + (s.seq * 7919) % 500000 as signed), 0),
       if(s.seq % 100 = 7, null,
          if(s.seq <= @customers,
             ((((s.seq - 1) % @areas) * @blocks + ((s.seq - 1) div @areas) % @blocks) div @blocks_per_hub) * 100000
               + ((s.seq - 1) div (@areas * @blocks)) div 200,
             1000000000 + ((s.seq - @customers - 1) % @blocks) * 100000 + ((s.seq - @customers - 1) div @blocks) div 200))
from seq_1_to_2000000 s where s.seq <= @total;

-- Hubs, numbered in the order of their keys.
create temporary table demo_hub (
  n int auto_increment primary key, hub_key bigint, a int, id int null, unique key (hub_key)
) engine=InnoDB;
insert into demo_hub (hub_key, a) select hub_key, min(a) from demo_cust where nb = 0 group by hub_key order by hub_key;
set @hubs = (select count(*) from demo_hub);

insert into tarn.jizhongqi_info (mac_addr, iccid, iccid2, version, company_id, rssi, msg_count_max, uart_msg_count,
  voltage, freq_rx, freq_tx, bw, factor, preamble, mcc, mnc, lac, cell_id, node_updatetime, server_updatetime, addtime)
select concat('86', lpad(@cid % 10000, 4, '0'), lpad(n, 9, '0')),
       concat('898604', lpad(@cid % 10000, 4, '0'), lpad(n, 10, '0')),
       concat('46004', lpad(@cid % 1000, 3, '0'), lpad(n, 7, '0')),
       1, @cid, -(55 + n % 30), 0, 0, 12.30 - (n % 5) / 10, 4700, 4710, 9, 9, 2275,
       460, elt(1 + n % 3, 0, 1, 11), 22000 + n % 500, 100000 + n,
       if(n = 2, @now - interval 3 day, @now - interval (n * 7) % 600 second),
       if(n = 2, @today - interval 3 day, @today),
       @now - interval 700 day
from demo_hub;
update demo_hub h join tarn.jizhongqi_info j
    on j.mac_addr = concat('86', lpad(@cid % 10000, 4, '0'), lpad(h.n, 9, '0'))
  set h.id = j.id;

insert into jizhongqi_customer (jizhongqi_id, alias, install_pos, install_date, phonenumber, charge_start, charge_end,
  memo, is_check, checktime, checkman)
select h.id, concat('集中器', lpad(h.n, 3, '0')), concat(d.name, '配电房'), @day0 - interval 600 day,
       concat('1440', lpad(@cid % 1000, 3, '0'), lpad(h.n, 6, '0')),
       @day0 - interval 600 day, @day0 + interval 500 day, null,
       if(h.n % 7 = 0, 0, 1), if(h.n % 7 = 0, null, @day0 - interval 590 day), if(h.n % 7 = 0, null, '管理员')
from demo_hub h join demo_area d on d.a = h.a;

-- ---------------------------------------------------------------------------
-- Devices of the accounts.
insert into tarn.watermeter_info (mac_addr, serialno, company_id, vendor_id, devicetype, ton, tonoffset,
  switch_status, pin_status, battery, bw, factor, preamble, freq_rx, freq_tx, waittime, version, rssi, rssi_count,
  node_updatetime, server_updatetime, addtime)
select mac, concat('W', lpad(@cid % 1000, 3, '0'), lpad(i, 8, '0')), @cid, 1, 0, ton_now, 0,
       case when i % 149 = 0 then 1 when @prepaid = 1 and i % 8 = 4 then 0 else 2 end,
       0, 80 + i % 20,
       if(nb = 1, null, 9), if(nb = 1, null, 9), if(nb = 1, null, 2275),
       if(nb = 1, null, 4700), if(nb = 1, null, 4710),
       if(nb = 1, 86400, 3600), 100 + i % 3,
       if(nb = 1, -(75 + i % 30), -(70 + (i * 11) % 45)), 1 + i % 5,
       if(last_day = 57, @day0 + interval 57 day + interval 20 hour, @now - interval (i * 37) % 3000 second),
       if(last_day = 57, @day0 + interval 57 day, date(@now - interval (i * 37) % 3000 second)),
       @day0 - interval (400 + i % 300) day
from demo_cust;

-- NB modules: the platform's device identifier (its length picks the
-- platform family) with the meter's hexadecimal address in iccid.
insert into tarn.jizhongqi_info (mac_addr, iccid, iccid2, version, company_id, rssi, node_updatetime,
  server_updatetime, addtime)
select case i % 3
         when 0 then concat_ws('-', substr(md5(concat(@cid, '/', i)), 1, 8), substr(md5(concat(@cid, '/', i)), 9, 4),
                               substr(md5(concat(@cid, '/', i)), 13, 4), substr(md5(concat(@cid, '/', i)), 17, 4),
                               substr(md5(concat(@cid, '/', i)), 21, 12))
         when 1 then md5(concat(@cid, '/', i))
         else concat(lpad(@cid % 1000, 3, '0'), lpad(i, 8, '0')) end,
       conv(mac, 10, 16),
       concat('46011', lpad(@cid % 1000, 3, '0'), lpad(i, 7, '0')),
       elt(1 + i % 4, 0, 142, 216, 217), @cid, -(75 + i % 30),
       if(last_day = 57, @day0 + interval 57 day + interval 20 hour, @now - interval (i * 37) % 3000 second),
       @today, @day0 - interval 300 day
from demo_cust where nb = 1;

insert into tarn.watermeter_cfg (mac_addr, ipaddr, heartinterval, readmetercfg, valvefixcfg, rate, `offset`,
  TestThreshold, flowuplimit)
select mac, '120.26.10.8:5683', 86400, '0100000000001800', '01010000', 100, 0, 0, 10
from demo_cust where nb = 1;

-- Which hubs hear the meters: the own hub, and for every tenth meter also
-- the next hub, heard two days ago with a weaker signal.
insert into tarn.jizhongqi_watermeter (jizhongqi_id, watermeter_mac, rssi, node_updatetime, server_updatetime)
select h.id, c.mac, -(70 + (c.i * 11) % 45),
       if(c.last_day = 57, @day0 + interval 57 day + interval 20 hour, @now - interval (c.i * 17) % 3600 second),
       if(c.last_day = 57, @day0 + interval 57 day, @today)
from demo_cust c join demo_hub h on h.hub_key = c.hub_key;
insert into tarn.jizhongqi_watermeter (jizhongqi_id, watermeter_mac, rssi, node_updatetime, server_updatetime)
select h.id, c.mac, -(100 + c.i % 15), @now - interval 2 day, @today - interval 2 day
from demo_cust c join demo_hub h0 on h0.hub_key = c.hub_key join demo_hub h on h.n = h0.n % @hubs + 1
where c.i % 10 = 0 and @hubs > 1;

-- ---------------------------------------------------------------------------
-- Prices: a residential group with three steps and sub-items, and a
-- commercial group with one price. Scheme end dates hold the last moment of
-- their last day.
insert into paymentgroups (id, name, in_using, settle_period, daysumlimit, memo, startstyle, startton,
  startdate, balancedate, editdate, username)
values (1, '居民用水', 1, 1, 2, '居民生活用水阶梯水价', 0, 0, '2024-01-01', '2024-01-31', @today, '管理员'),
       (2, '商业用水', 0, 1, 0, '经营性用水', 0, 0, '2024-01-01', '2024-01-31', @today, '管理员');
insert into payments (id, groupid, name, valid_step, ton_step1, ton_step2, ton_step3, ton_step4, ton_step5,
  rate_step1, rate_step2, rate_step3, rate_step4, rate_step5, an_money, overdraft_money, other_money, reserve3,
  startdate, enddate, in_using, editdate)
values (1, 1, '居民用水', 3, 20, 30, 0, 0, 0, 300, 400, 600, 0, 80, 10, 0, 0, 0,
        '2018-01-01 00:00:00', '2023-12-31 23:59:59', 0, '2018-01-01 09:00:00'),
       (2, 1, '居民用水', 3, 20, 30, 0, 0, 0, 350, 450, 700, 0, 95, 10, 0, 0, 0,
        '2024-01-01 00:00:00', '2029-12-31 23:59:59', 1, '2024-01-01 09:00:00'),
       (3, 2, '商业用水', 1, 0, 0, 0, 0, 0, 600, 0, 0, 0, 120, 20, 0, 0, 5,
        '2024-01-01 00:00:00', '2029-12-31 23:59:59', 1, '2024-01-01 09:00:00');
insert into paymentsdetail (payments_id, subindex, subname, step1price, step2price, step3price, step4price, step5price)
values (2, 0, '水费', 255, 355, 605, 0, 0),
       (2, 1, '污水处理费', 95, 95, 95, 0, 0),
       (3, 0, '水费', 480, 0, 0, 0, 0),
       (3, 1, '污水处理费', 120, 0, 0, 0, 0);

-- ---------------------------------------------------------------------------
-- Operators, a group, and the top-ups they took.
insert into tarn.my_users (loginname, password, username, company_id, isvalid, isadmin, auths)
values ('admin', '$argon2id$v=19$m=65536,t=2,p=1$EU+O97GUTQv5prM3dHy6tw$eDNRrR2dTwPzabHgoU24hbFcePGlSnl8yUwvyawVsqI',
        '管理员', @cid, 1, 1, repeat('1', 65)),
       ('operator', '$argon2id$v=19$m=65536,t=2,p=1$3dfToM1qRyoVxuIjw7nunA$2+UTP2BucRVpp5fro9ZjCuLXSFpTiqMRiR6niv6IgUc',
        '收费员', @cid, 1, 0, '010101000000');
set @admin_id = (select id from tarn.my_users where company_id = @cid and loginname = 'admin');
set @oper_id = (select id from tarn.my_users where company_id = @cid and loginname = 'operator');
insert into tarn.my_groups (groupname, company_id, auths) values ('收费组', @cid, '000001001000');
insert into tarn.my_group_users (user_id, group_id)
select @oper_id, id from tarn.my_groups where company_id = @cid and groupname = '收费组';

-- Accounts of a prepaid company with i mod 4 = 1 or 2 topped up once (100 or
-- 200 yuan), 3 twice (50, then 100 a few days later); 0 never. Top-up k
-- happens on day d; the balance before it is what was paid before minus the
-- fee of the use since day 30 (t_before tons). The tons bought walk the
-- steps from s0, the tons already bought in the period.
create temporary table demo_pay (
  i int, k int, grp int, d int, money decimal(12,2), s0 decimal(14,2), paid_before decimal(12,2),
  t_before decimal(14,2),
  tons decimal(14,2) as (truncate(if(grp = 2, money * 100 / 600,
    if(money * 100 <= greatest(0, 20 - s0) * 350, money * 100 / 350,
       if(money * 100 - greatest(0, 20 - s0) * 350 <= greatest(0, 30 - greatest(s0, 20)) * 450,
          greatest(0, 20 - s0) + (money * 100 - greatest(0, 20 - s0) * 350) / 450,
          greatest(0, 20 - s0) + greatest(0, 30 - greatest(s0, 20))
          + (money * 100 - greatest(0, 20 - s0) * 350 - greatest(0, 30 - greatest(s0, 20)) * 450) / 700))), 2))
    virtual,
  fee_before decimal(12,2) as (round(if(grp = 2, 600 * t_before,
      350 * least(t_before, 20) + 450 * greatest(0, least(t_before, 30) - 20)
      + 700 * greatest(0, t_before - 30)), 0) / 100) virtual,
  paid_at datetime,
  primary key (i, k)
) engine=InnoDB;
insert into demo_pay (i, k, grp, d, money, s0, paid_before, t_before, paid_at)
select i, 1, grp, 31 + i % 20, elt(i % 4, 100, 200, 50), 0, 0,
       (use_per_day * (i % 20) + if(vacant = 1, 0, (i * (30 + i % 20)) % 7 - (i * 30) % 7)) / 100,
       @day0 + interval (31 + i % 20) day + interval 9 hour + interval (i * 7 + 131) % 600 minute
from demo_cust where i % 4 <> 0 and @prepaid = 1;
insert into demo_pay (i, k, grp, d, money, s0, paid_before, t_before, paid_at)
select p.i, 2, p.grp, 36 + p.i % 20 + p.i % 5, 100, p.tons, p.money,
       (c.use_per_day * (5 + c.i % 20 + c.i % 5)
        + if(c.vacant = 1, 0, (c.i * (35 + c.i % 20 + c.i % 5)) % 7 - (c.i * 30) % 7)) / 100,
       @day0 + interval (36 + p.i % 20 + p.i % 5) day + interval 9 hour + interval (p.i * 7 + 262) % 600 minute
from demo_pay p join demo_cust c on c.i = p.i where p.k = 1 and p.i % 4 = 3;
create temporary table demo_paid (
  i int primary key, paid decimal(12,2), tons decimal(14,2), last_money decimal(12,2), last_at datetime
) engine=InnoDB;
insert into demo_paid
select i, sum(money), sum(tons), max(if(k = if(i % 4 = 3, 2, 1), money, null)),
       max(if(k = if(i % 4 = 3, 2, 1), paid_at, null))
from demo_pay group by i;

-- Settlements of the two calendar months before acceptance, for the first 20
-- accounts after the master meters in a prepaid company: the readings at
-- each month's end (f(d) extended back linearly before day 0, never below 0,
-- plus a meter exchange's carry), priced at step 1 of the scheme then in
-- force; payments_id and paymentitem_id both name that scheme, as the bills
-- read them. Nothing was paid before acceptance, so the settlements are owed
-- until the top-ups after day 30: the balances below take them off. d0..d2
-- are the day numbers of the ends of months M-3..M-1 (M: acceptance month).
set @m0 = (@day0 + interval 30 day) - interval (dayofmonth(@day0 + interval 30 day) - 1) day;
create temporary table demo_bill (
  i int primary key, grp int, scheme int, rate1 int,
  r0 decimal(14,2), r1 decimal(14,2), r2 decimal(14,2),
  money1 decimal(12,2) as (round((r1 - r0) * rate1 / 100, 2)) virtual,
  money2 decimal(12,2) as (round((r2 - r1) * rate1 / 100, 2)) virtual
) engine=InnoDB;
insert into demo_bill (i, grp, scheme, rate1, r0, r1, r2)
select c.i, c.grp, p.id, p.rate_step1,
       (greatest(0, c.base + c.use_per_day * e.d0 + if(c.vacant = 1, 0, (c.i * abs(e.d0)) % 7)) + c.ems) / 100,
       (greatest(0, c.base + c.use_per_day * e.d1 + if(c.vacant = 1, 0, (c.i * abs(e.d1)) % 7)) + c.ems) / 100,
       (greatest(0, c.base + c.use_per_day * e.d2 + if(c.vacant = 1, 0, (c.i * abs(e.d2)) % 7)) + c.ems) / 100
from demo_cust c
join (select datediff(@m0 - interval 2 month - interval 1 day, @day0) as d0,
             datediff(@m0 - interval 1 month - interval 1 day, @day0) as d1,
             datediff(@m0 - interval 1 day, @day0) as d2) e
join payments p on p.groupid = c.grp and @m0 - interval 1 second between p.startdate and p.enddate
where c.i between 3 and least(22, @customers) and @prepaid = 1;

-- ---------------------------------------------------------------------------
-- Accounts. The first two are area master meters. The company schema is new,
-- so its big tables are filled in bulk mode (empty table, one transaction).
set unique_checks = 0, foreign_key_checks = 0;
begin;
insert into customer (id, charge_id, watermeter_mac, watermeter_logic, basetable_id, serialno, name, mobile, phone,
  cardnumber, address, install_position, meter_reader_no, memo, email, name2, cardnumber2, mobile2,
  building_id, house_id, buildtime, inserttime, persons, payments_id, payment_type, reserve1, metertype,
  rate, rate1, caliber, model, has_switch, flowlimitalarm, exchange_meter_sum, month_start_ton, last_ton,
  last_ton_date, auto_updatetime, is_check, checkman, checktime, wwpaccountid,
  save_money, sumcharge, sum_charge_tons, curperiodmoney, curperiodcharge, chargetime)
select c.i, concat('8', lpad(c.i, 7, '0')), c.mac, conv(c.mac, 10, 16),
       concat('B', lpad(c.i, 8, '0')), concat('W', lpad(@cid % 1000, 3, '0'), lpad(c.i, 8, '0')),
       if(c.i <= 2, concat(d.name, '总表'),
          concat(elt(1 + c.i % 30, '王', '李', '张', '刘', '陈', '杨', '黄', '赵', '吴', '周', '徐', '孙', '马', '朱', '胡',
                     '郭', '何', '高', '林', '罗', '郑', '梁', '谢', '宋', '唐', '许', '韩', '冯', '邓', '曹'),
                 elt(1 + (c.i div 30) % 40, '伟', '芳', '娜', '秀英', '敏', '静', '丽', '强', '磊', '军', '洋', '勇',
                     '艳', '杰', '娟', '涛', '明', '超', '秀兰', '霞', '平', '刚', '桂英', '建华', '文', '华', '玉兰',
                     '红', '志强', '海燕', '俊', '鹏', '婷', '宇', '欣怡', '子涵', '浩然', '雨轩', '晨', '晓东'))),
       concat('1', elt(1 + c.i % 6, '38', '39', '58', '86', '37', '52'), lpad((c.i * 7919 + 1234567) % 100000000, 8, '0')),
       if(c.i % 5 = 0, concat('0571-', 86000000 + (c.i * 13) % 1000000), null),
       concat(elt(1 + c.i % 4, '330102', '330103', '330104', '330105'),
              date_format('1955-01-01' + interval (c.i * 37) % 18000 day, '%Y%m%d'),
              lpad(c.i % 1000, 3, '0'), elt(1 + c.i % 11, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'X')),
       concat(d.name, c.b, '栋', 1 + c.rank_in_block % 3, '单元', 1 + (c.rank_in_block div 3) % 18,
              lpad(1 + (c.rank_in_block div 54) % 4, 2, '0')),
       elt(1 + c.i % 3, '厨房', '卫生间', '管道井'),
       lpad(c.rank_in_block + 1, 4, '0'),
       if(c.i % 211 = 0, '疑似漏水', null),
       if(c.i % 50 = 0, concat('user', c.i, '@example.com'), null),
       if(c.i % 7 = 0, concat(elt(1 + c.i % 5, '王', '李', '张', '刘', '陈'), '女士'), null),
       null,
       if(c.i % 7 = 0, concat('139', lpad((c.i * 104729) % 100000000, 8, '0')), null),
       c.a, (c.a - 1) * @blocks + c.b,
       @day0 + interval 30 day - interval c.i % 300 day + interval 10 hour,
       @day0 - interval (400 + c.i % 300) day,
       1 + c.i % 4, c.grp, if(@prepaid = 1, 1, 0), if(c.i % 500 = 9, 1, 0),
       case when c.i <= 2 then 1 when c.i % 97 = 0 then 2 else 0 end,
       100, 1, if(c.grp = 2, 20, 15), if(c.nb = 1, 'NB-IoT-15', 'LXSY-15E'),
       if(c.i % 97 = 0, 0, 1), 0,
       c.ems, c.base + c.use_per_day * 30 + if(c.vacant = 1, 0, (c.i * 30) % 7) + c.ems,
       c.base + c.use_per_day * 30 + if(c.vacant = 1, 0, (c.i * 30) % 7),
       @day0 + interval 30 day, @day0 + interval 30 day + interval 8 hour,
       d.accepted, if(d.accepted = 1, '管理员', null), if(d.accepted = 1, @day0 + interval 30 day, null),
       if(c.i % 9 = 0, concat('oWx', substr(md5(concat('wx', c.i)), 1, 25)), null),
       ifnull(q.paid, 0) - c.cur_fee - ifnull(bl.money1 + bl.money2, 0), ifnull(q.paid, 0), ifnull(q.tons, 0),
       c.cur_fee, ifnull(q.last_money, 0), q.last_at
from demo_cust c join demo_area d on d.a = c.a left join demo_paid q on q.i = c.i left join demo_bill bl on bl.i = c.i;

commit;

-- Free meters (no payment number yet) for account opening, and meters of the
-- company that are still in the store.
insert into tarn.watermeter_info (mac_addr, serialno, company_id, vendor_id, devicetype, ton, switch_status,
  pin_status, battery, waittime, version, node_updatetime, server_updatetime, addtime)
select @meter_base + @total + s.seq, concat('W', lpad(@cid % 1000, 3, '0'), lpad(@total + s.seq, 8, '0')),
       @cid, 1, 0, 10 + s.seq, 1, 0, 99, 3600, 100, null, null, @day0
from seq_1_to_15 s;
insert into customer (id, charge_id, watermeter_mac, watermeter_logic, serialno, building_id, house_id, inserttime,
  payments_id, payment_type, metertype, rate, rate1, caliber, model, has_switch, month_start_ton, last_ton)
select @total + s.seq, '', @meter_base + @total + s.seq, conv(@meter_base + @total + s.seq, 10, 16),
       concat('W', lpad(@cid % 1000, 3, '0'), lpad(@total + s.seq, 8, '0')),
       0, 0, @day0, 0, 0, 0, 100, 1, 15, 'LXSY-15E', 1, 10 + s.seq, 10 + s.seq
from seq_1_to_10 s;

-- A meter exchanged before acceptance: the old meter's last reading minus
-- the new meter's first one is carried in exchange_meter_sum.
insert into meter_exchange_log (customer_id, oldmac_addr, oldlastton, oldupdatetime, newmac_addr, newfirstton,
  newupdatetime, exchangedate)
select i, @meter_base + 0xFFF00 + i % 256, 87654, @day0 + interval 19 day, mac, base,
       @day0 + interval 20 day, @day0 + interval 20 day
from demo_cust where ems <> 0;
insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype)
select customer_id, concat('替换水表: [', conv(oldmac_addr, 10, 16), '===>', conv(newmac_addr, 10, 16), ']'),
       '表坏', 'admin', oldmac_addr, exchangedate, 2
from meter_exchange_log;

begin;
insert into payment_log (customer_id, change_money, change_ton, change_datetime, paystyle, save_money, userid,
  username, nickname, trade_no, memo, resrate_step5)
select p.i, p.money, p.tons, p.paid_at, p.i % 3, p.paid_before - p.fee_before - ifnull(bl.money1 + bl.money2, 0),
       case when p.i % 3 = 2 then 99999 when p.i % 2 = 0 then @admin_id else @oper_id end,
       case when p.i % 3 = 2 then '微信公众号' when p.i % 2 = 0 then '管理员' else '收费员' end,
       if(p.i % 3 = 2, '微信用户', null),
       if(p.i % 3 = 2, concat('4200', lpad(@cid % 1000, 3, '0'), date_format(p.paid_at, '%Y%m%d'),
                               lpad(p.i * 10 + p.k, 10, '0')), null),
       null, if(p.grp = 2, 120, 95)
from demo_pay p left join demo_bill bl on bl.i = p.i
order by p.paid_at, p.i, p.k;
commit;
insert into billing (customer_id, period, reserve1, billing_datetime, ton, month_start_ton, lastbilldate,
  payment_ton, payment_money, other_money, save_money, curperiodcharge, payments_id, paymentitem_id, payment_type,
  username)
select b.i, date_format(@m0 - interval (3 - s.seq) month, '%Y%m'),
       greatest(1, ifnull((select g.settle_period from paymentgroups g where g.id = b.grp), 0)),
       @m0 - interval (2 - s.seq) month - interval 1 second,
       if(s.seq = 1, b.r1, b.r2), if(s.seq = 1, b.r0, b.r1),
       if(s.seq = 1, null, @m0 - interval 1 month - interval 1 second),
       if(s.seq = 1, b.r1 - b.r0, b.r2 - b.r1), if(s.seq = 1, b.money1, b.money2), 0,
       -if(s.seq = 1, b.money1, b.money1 + b.money2), 0, b.scheme, b.scheme, 1, '系统'
from demo_bill b join seq_1_to_2 s
order by s.seq, b.i;
set unique_checks = 1, foreign_key_checks = 1;

insert into selfparams (id, lastchargeid) values (1, concat('8', lpad(@total, 7, '0')))
  on duplicate key update lastchargeid = values(lastchargeid);

-- ---------------------------------------------------------------------------
-- Master meters and their sub-meters (accounts of the same area).
insert into meter_relate (summeter_id, sonmeter_id, operator, operatortime)
select m.i, m.i + s.seq * @areas, '管理员', @day0 + interval 31 day
from demo_cust m join seq_1_to_20 s
where m.i <= 2 and m.i <= @customers and m.i + s.seq * @areas <= @customers;

-- Two collectors on the first hub, each with eight wired meters.
insert into tarn.watermeter_info (mac_addr, serialno, company_id, vendor_id, devicetype, ton, switch_status,
  waittime, version, node_updatetime, server_updatetime, addtime)
select @col_base + s.seq, null, @cid, 1, 89, 0, 1, 3600, 1, @now - interval 5 minute, @today, @day0 - interval 300 day
from seq_1_to_2 s;
insert into collector_customer (collector_id, jizhongqi_id, alias, install_pos, install_date, memo)
select @col_base + s.seq, h.id, concat('采集器', s.seq), concat(d.name, '1栋地下室'), @day0 - interval 300 day, null
from seq_1_to_2 s join demo_hub h on h.n = 1 join demo_area d on d.a = h.a;
insert into collector_watermeter (collector_id, wmindex, wmmac_addr, add_date)
select @col_base + col.seq, pos.seq, c.mac, @day0 - interval 300 day
from seq_1_to_2 col join seq_1_to_8 pos
join demo_cust c on c.i = 10 * pos.seq + 2 * col.seq - 1 and c.nb = 0;

-- ---------------------------------------------------------------------------
-- Daily totals up to day 60 (yesterday); silent meters stop on day 57. A
-- few hand-entered readings of yesterday (ifstop 2).
insert into tarn.meter_daylog (meter_macaddr, usedate, ifstop, startton, endton, company_id)
select c.mac, @day0 + interval s.seq day, 0,
       c.base + c.use_per_day * (s.seq - 1) + if(c.vacant = 1, 0, (c.i * (s.seq - 1)) % 7),
       c.base + c.use_per_day * s.seq + if(c.vacant = 1, 0, (c.i * s.seq) % 7),
       @cid
from demo_cust c straight_join seq_1_to_60 s on s.seq <= c.last_day and s.seq >= @first_day;
insert into tarn.meter_daylog (meter_macaddr, usedate, ifstop, startton, endton, company_id)
select c.mac, @day0 + interval 60 day, 2,
       c.base + c.use_per_day * 59 + if(c.vacant = 1, 0, (c.i * 59) % 7),
       c.base + c.use_per_day * 60 + if(c.vacant = 1, 0, (c.i * 60) % 7) + 55, @cid
from demo_cust c where c.i % 250 = 11 and c.last_day = 60;

-- Reports: for small companies one a day, then the latest one of every
-- meter. Reports older than 31 days are moved to the history table, as the
-- nightly archive event does.
insert into tarn.watermeter_log (mac_addr, jizhongqi_id, ton, switch_status, pin_status, waittime, freq_rx, freq_tx,
  battery, bw, rssi, alias, node_updatetime, server_updatetime)
select c.mac, h.id,
       c.base + c.use_per_day * (s.seq - 1) + if(c.vacant = 1, 0, (c.i * (s.seq - 1)) % 7) + c.use_per_day div 3,
       2, 0, if(c.nb = 1, 86400, 3600), if(c.nb = 1, null, 4700), if(c.nb = 1, null, 4710), 80 + c.i % 20,
       if(c.nb = 1, null, 9), -(70 + (c.i * 11 + s.seq) % 45), 'server1',
       @day0 + interval s.seq day + interval 7200 + (c.i * 37) % 36000 second, @day0 + interval s.seq day
from seq_1_to_60 s join demo_cust c on s.seq < c.last_day left join demo_hub h on h.hub_key = c.hub_key
where @daily_reports
order by s.seq, c.mac;
insert into tarn.watermeter_log (mac_addr, jizhongqi_id, ton, switch_status, pin_status, waittime, freq_rx, freq_tx,
  battery, bw, rssi, alias, node_updatetime, server_updatetime)
select w.mac_addr, h.id, w.ton, w.switch_status, w.pin_status, w.waittime, w.freq_rx, w.freq_tx, w.battery, w.bw,
       w.rssi, 'server1', w.node_updatetime, w.server_updatetime
from demo_cust c join tarn.watermeter_info w on w.mac_addr = c.mac left join demo_hub h on h.hub_key = c.hub_key
order by w.node_updatetime, w.mac_addr;
insert into tarn.watermeter_log_history
select * from tarn.watermeter_log
where node_updatetime < @now - interval 744 hour
  and (mac_addr between @meter_base and @meter_base + 0xFFFFF or mac_addr between @nb_base and @nb_base + 0xFFFFF);
delete from tarn.watermeter_log
where node_updatetime < @now - interval 744 hour
  and (mac_addr between @meter_base and @meter_base + 0xFFFFF or mac_addr between @nb_base and @nb_base + 0xFFFFF);

-- ---------------------------------------------------------------------------
-- Abnormal readings: open ones for the leaking meters, two dealt with.
insert into except_log (customer_id, mac_addr, lastreaddata, lasttime, reserve1, realdate, reason, ctrluser,
  writetime, isdealed, dealdate, realreaddata, dealuser, dealcontent, writedealuser)
select c.i, c.mac, w.ton, w.node_updatetime, w.ton + 500, @today, '读数异常增大，疑似漏水', '管理员',
       @now - interval c.i % 48 hour, 0, null, null, null, null, null
from demo_cust c join tarn.watermeter_info w on w.mac_addr = c.mac where c.i % 211 = 0;
insert into except_log (customer_id, mac_addr, lastreaddata, lasttime, reserve1, realdate, reason, ctrluser,
  writetime, isdealed, dealdate, realreaddata, dealuser, dealcontent, writedealuser)
select c.i, c.mac, w.ton, w.node_updatetime, w.ton - 100, @today - interval 3 day, '读数低于上次读数', '管理员',
       @now - interval 4 day, 1, @today - interval 2 day, w.ton, '管理员', '现场核实读数正常', '管理员'
from demo_cust c join tarn.watermeter_info w on w.mac_addr = c.mac where c.i in (5, 6);

-- Balance notices of today to customers in debt.
insert into notify_log (watermeter_mac, editdate, edittime, notify_type, curperiodmoney, an_money, overdraft_money,
  save_money, notify_state)
select cu.watermeter_mac, @today, @now - interval cu.id % 600 minute, 1, cu.curperiodmoney, 10, 0, cu.save_money, 1
from customer cu where cu.id <= least(@total, 200) and cu.save_money < 10 and cu.charge_id <> '';

-- The valves closed for debt, as queued by the operator.
insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype)
select cu.id, concat('operate:', w.ton, '->0'), '欠费关阀', '管理员', cu.watermeter_mac,
       @day0 + interval 58 day + interval 10 hour, 18
from customer cu join tarn.watermeter_info w on w.mac_addr = cu.watermeter_mac
where cu.id <= least(@total, 400) and w.switch_status = 0;

update company_info
  set address = '东湖区人民路88号', telephone = '0571-86001234', servicephone = '96390', bankname = '工商银行东湖支行',
      bankaccount = '1202020209000012345', taxno = '91330100MA2CXXXX0X', receipttitle = '自来水费收据',
      remains = 500, SmsTitle = '【东湖水务】'
  where id = 1;

drop temporary table demo_bill;
drop temporary table demo_paid;
drop temporary table demo_pay;
drop temporary table demo_hub;
drop temporary table demo_cust;
drop temporary table demo_area;
