-- Device commands queued for the collection server.

set sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

delimiter $$

-- Queues command cmd1 for the meter of customer customer_id1 in tarn.command,
-- addressed through the concentrator that heard the meter last (newest
-- node_updatetime, then the strongest signal), and records it in
-- customer_log (ctrltype cmd1 + 10, the convention of every device command;
-- memo: the reason, marked when reserve1 asks for automatic adjustment).
--   cmd1 2  base reading value1 (0 or more)      -> change_ton
--   cmd1 8  valve value1: 0 close, 2 open         -> change_switch
--   cmd1 16 read now
--   cmd1 64 reporting interval value1 s (>= 1800) -> wait_time
-- Result: the new command id; -1 unknown customer; -3 no concentrator hears
-- the meter; -4 a command or value the queue does not carry.
create procedure CUSTOMER_SEND_CMD(
  in customer_id1 int, in cmd1 int, in username1 varchar(64), in value1 int,
  in reserve1 int, in reason1 varchar(255), inout resval1 int)
  modifies sql data sql security invoker
main: begin
  declare v_id, v_hub int;
  declare v_mac bigint unsigned;
  declare v_ton bigint;
  declare v_cmd bigint;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -4;
  if cmd1 is null or value1 is null or cmd1 not in (2, 8, 16, 64)
     or (cmd1 = 8 and value1 not in (0, 2))
     or (cmd1 = 64 and value1 < 1800)
     or (cmd1 = 2 and value1 < 0) then
    leave main;
  end if;

  set resval1 = -1;
  select id, watermeter_mac into v_id, v_mac from customer where id = customer_id1 limit 1;
  if v_id is null then
    leave main;
  end if;

  set resval1 = -3;
  set v_hub = (select jizhongqi_id from tarn.jizhongqi_watermeter where watermeter_mac = v_mac
               order by node_updatetime desc, rssi desc, jizhongqi_id desc limit 1);
  if v_hub is null then
    leave main;
  end if;
  set v_ton = (select ton from tarn.watermeter_info where mac_addr = v_mac);

  start transaction;
  insert into tarn.command (cmd, cmd_type, username, cmd_status, jizhongqi_id, watermeter_mac, addtime,
                            change_switch, change_ton, wait_time)
  values (cmd1, 187, username1, 0, v_hub, v_mac, now(),
          if(cmd1 = 8, value1, null), if(cmd1 = 2, value1, null), if(cmd1 = 64, value1, null));
  set v_cmd = last_insert_id();
  insert into customer_log (customer_id, ctrlinfo, memo, ctrluser, oldmac_addr, ctrltime, ctrltype)
  values (v_id, concat('operate:', ifnull(v_ton, ''), '->', value1),
          left(concat(ifnull(reason1, ''), if(reserve1 = 1, '(自动调整)', '')), 255),
          username1, v_mac, now(), cmd1 + 10);
  commit;
  set resval1 = v_cmd;
end$$

delimiter ;
