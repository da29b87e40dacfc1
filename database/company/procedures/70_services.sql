-- Counting the messages the SMS relay accepted.
--
-- The company's quota is company_info.remains (one row); every message the
-- relay charged lowers it by the relay's fee and leaves one sms_log row, in
-- one transaction that locks the quota row, so two workstations sending at
-- once never lose a count. The quota never goes below 0: a relay that
-- charged more than was left is still logged in full.
--
-- sendsms_count(workno1 = the relay's message id as it sent it, errormemo1 =
-- what was sent, smscounts = messages charged, resval1 out): resval1 is the
-- quota left (0 or more); -1 when the count is below 1 or the company has
-- no company_info row (nothing changed). Texts longer than their sms_log
-- columns are cut, so a long message id never leaves a message uncounted. A failed
-- statement rolls back and the error goes to the caller.

set sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

delimiter $$

create procedure sendsms_count(in workno1 text, in errormemo1 text, in smscounts int,
                               inout resval1 int)
  modifies sql data sql security invoker
begin
  declare v_id int default null;
  declare v_remains int default 0;
  declare continue handler for not found set v_id = null;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;
  set resval1 = -1;
  if smscounts is not null and smscounts >= 1 then
    start transaction;
    select id, remains into v_id, v_remains from company_info order by id limit 1 for update;
    if v_id is null then
      rollback;
    else
      set v_remains = greatest(v_remains - smscounts, 0);
      update company_info set remains = v_remains where id = v_id;
      insert into sms_log (sid, memo, counts, sendtime) values (left(workno1, 64), left(errormemo1, 255), smscounts, now());
      commit;
      set resval1 = v_remains;
    end if;
  end if;
end$$

delimiter ;
