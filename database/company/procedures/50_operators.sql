-- Operators, groups and memberships of the company (tarn.my_users,
-- tarn.my_groups, tarn.my_group_users), and the company's automatic
-- settlement day (tarn.company.balanceday), which only an administrator
-- sets. The client account reads these tables but cannot write them: every
-- change of a right or a password is one call of a procedure below, which
-- runs as tarn_definer, checks that the acting operator actor1 is a valid
-- operator of this company holding the
-- permission manager's right (flag 0, its own or through a group of this
-- company), locks the row it changes and commits or rolls back as a whole.
-- Passwords arrive as Argon2id hash texts only; a password as typed never
-- reaches these procedures.
--
-- The database cannot tell which operator sits at the workstation (every
-- workstation uses the one client account), so actor1 is what the client
-- says; the procedures keep the rules of the permission manager and keep
-- rights from being written past them.
--
-- Result codes: as in 10_money.sql, and
--     -7  the acting operator may not make this change

set sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

delimiter $$

-- 1 when operator p_actor is a valid operator of this company holding
-- permission flag p_flag (0..127), its own or through a group of this
-- company. As in the client, any character other than '0' grants a flag.
create function operator_holds(p_actor int, p_flag int) returns int
  reads sql data sql security invoker
begin
  declare v_own varchar(128);
  declare v_groups int;
  declare continue handler for not found set v_own = null;
  select auths into v_own from tarn.my_users
   where id = p_actor and company_id = get_company_id() and isvalid >= 1;
  if v_own is null or p_flag is null or p_flag < 0 then
    return 0;
  end if;
  if substring(v_own, p_flag + 1, 1) not in ('', '0') then
    return 1;
  end if;
  select count(*) into v_groups
    from tarn.my_group_users gu join tarn.my_groups g on g.id = gu.group_id
   where gu.user_id = p_actor and g.company_id = get_company_id()
     and substring(g.auths, p_flag + 1, 1) not in ('', '0');
  return v_groups > 0;
end$$

-- 1 when operator p_actor may manage operators and groups of this company.
create function operator_may_manage(p_actor int) returns int
  reads sql data sql security invoker
return operator_holds(p_actor, 0)$$

-- Whether a text is a password hash of the client (libsodium crypto_pwhash_str,
-- Argon2id).
create function is_password_hash(p_text varchar(255)) returns int
  deterministic no sql sql security invoker
return p_text is not null
   and p_text regexp binary '^[$]argon2id[$]v=[0-9]+[$]m=[0-9]+,t=[0-9]+,p=[0-9]+[$][A-Za-z0-9+/]+[$][A-Za-z0-9+/]+$'$$

-- Whether a text is a permission text: '0'/'1' characters, 1..128 of them.
create function is_auths_text(p_text varchar(255)) returns int
  deterministic no sql sql security invoker
return p_text is not null and p_text regexp binary '^[01]{1,128}$'$$

-- Inside the caller's transaction: locks row p_id of the company's
-- operators (p_kind 'user') or groups ('group') and checks the acting
-- operator. p_result: 1 locked and allowed; 0 no such row in this company;
-- -7 p_actor may not change it (with p_own_ok = 1 an operator may change
-- its own row: its password).
create procedure lock_rights_row(in p_actor int, in p_kind varchar(8), in p_id int, in p_own_ok int,
                                 out p_result int)
  reads sql data sql security invoker
begin
  declare v_n int;
  if p_kind = 'user' then
    select count(*) into v_n from tarn.my_users where id = p_id and company_id = get_company_id() for update;
  else
    select count(*) into v_n from tarn.my_groups where id = p_id and company_id = get_company_id() for update;
  end if;
  if v_n = 0 then
    set p_result = 0;
  elseif (p_own_ok = 1 and p_kind = 'user' and p_actor = p_id) or operator_may_manage(p_actor) then
    set p_result = 1;
  else
    set p_result = -7;
  end if;
end$$

-- Adds an operator to the company: login name, hash of the password, full
-- name, administrator flag (0/1); isvalid and auths take the table defaults.
-- Idempotent by workno1 (a repeat returns the operator it added).
-- Result: the operator id; -1 bad input; -6 the login name is taken in this
-- company; -7 not allowed.
create definer = 'tarn_definer'@'localhost' procedure OPERATOR_ADD(
  in workno1 varchar(64), in actor1 int, in loginname1 varchar(64), in password1 varchar(255),
  in username1 varchar(64), in isadmin1 int, inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_id int;
  declare v_login varchar(64) default trim(loginname1);
  declare v_name varchar(64) default trim(username1);
  declare continue handler for not found set v_id = null;
  declare exit handler for 1062
  begin
    rollback;
    set resval1 = ifnull((select id from tarn.my_users where workno = trim(workno1)
                           and company_id = get_company_id()), -6);
  end;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -1;
  if trim(workno1) = '' or workno1 is null or v_login is null or v_login = '' or v_name is null
     or v_name = '' or not is_password_hash(password1) or isadmin1 is null or isadmin1 not in (0, 1) then
    leave main;
  end if;
  start transaction;
  if not operator_may_manage(actor1) then
    rollback;
    set resval1 = -7;
    leave main;
  end if;
  select id into v_id from tarn.my_users where workno = trim(workno1) and company_id = get_company_id();
  if v_id is null then
    -- The unique key (company, login name) refuses a taken name with 1062.
    insert into tarn.my_users (loginname, password, username, company_id, isadmin, workno)
    values (v_login, password1, v_name, get_company_id(), isadmin1, trim(workno1));
    set v_id = last_insert_id();
  end if;
  commit;
  set resval1 = v_id;
end$$

-- Sets the permission text of one side: p_kind 'user' operator p_id (and
-- its administrator flag p_isadmin), 'group' group p_id.
-- Result: p_id; 0 p_id is not of this company; -1 bad input; -7 not allowed.
create procedure set_rights(in p_actor int, in p_kind varchar(8), in p_id int, in p_auths varchar(128),
                            in p_isadmin int, out p_result int)
  modifies sql data sql security invoker
main: begin
  declare v_ok int;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set p_result = -1;
  if not is_auths_text(p_auths) or p_id is null
     or (p_kind = 'user' and (p_isadmin is null or p_isadmin not in (0, 1))) then
    leave main;
  end if;
  start transaction;
  call lock_rights_row(p_actor, p_kind, p_id, 0, v_ok);
  if v_ok < 1 then
    rollback;
    set p_result = v_ok;
    leave main;
  end if;
  if p_kind = 'user' then
    update tarn.my_users set auths = p_auths, isadmin = p_isadmin where id = p_id;
  else
    update tarn.my_groups set auths = p_auths where id = p_id;
  end if;
  commit;
  set p_result = p_id;
end$$

-- Sets the permission text and administrator flag of operator user_id1.
-- Result: user_id1; 0 no such operator in this company; -1 bad input; -7
-- not allowed.
create definer = 'tarn_definer'@'localhost' procedure OPERATOR_SET_AUTHS(
  in workno1 varchar(64), in actor1 int, in user_id1 int, in auths1 varchar(128), in isadmin1 int,
  inout resval1 int)
  modifies sql data sql security definer
begin
  call set_rights(actor1, 'user', user_id1, auths1, isadmin1, resval1);
end$$

-- Sets the password (a hash) of operator user_id1: the operator's own, or
-- any operator's by a manager. Result: user_id1; 0 no such operator in this
-- company; -1 bad input; -7 not allowed.
create definer = 'tarn_definer'@'localhost' procedure OPERATOR_SET_PASSWORD(
  in workno1 varchar(64), in actor1 int, in user_id1 int, in password1 varchar(255), inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_ok int;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -1;
  if not is_password_hash(password1) or user_id1 is null or actor1 is null then
    leave main;
  end if;
  start transaction;
  call lock_rights_row(actor1, 'user', user_id1, 1, v_ok);
  if v_ok < 1 then
    rollback;
    set resval1 = v_ok;
    leave main;
  end if;
  update tarn.my_users set password = password1 where id = user_id1;
  commit;
  set resval1 = user_id1;
end$$

-- Replaces a password still stored as typed by its hash at the operator's
-- login. typed_sha1 is the SHA-256 (hexadecimal) of the password the
-- operator typed; the row changes only while it still holds that text.
-- Result: user_id1 when replaced; 0 when the row holds no such text (any
-- more); -1 bad input.
create definer = 'tarn_definer'@'localhost' procedure OPERATOR_HASH_PASSWORD(
  in user_id1 int, in typed_sha1 varchar(64), in password1 varchar(255), inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_n int;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -1;
  if not is_password_hash(password1) or user_id1 is null or typed_sha1 is null
     or typed_sha1 not regexp binary '^[0-9a-f]{64}$' then
    leave main;
  end if;
  start transaction;
  select count(*) into v_n from tarn.my_users
   where id = user_id1 and company_id = get_company_id() and password <> ''
     and not is_password_hash(password) and sha2(password, 256) = typed_sha1
     for update;
  if v_n = 0 then
    rollback;
    set resval1 = 0;
    leave main;
  end if;
  update tarn.my_users set password = password1 where id = user_id1;
  commit;
  set resval1 = user_id1;
end$$

-- Adds a group to the company. Idempotent by workno1.
-- Result: the group id; -1 bad input; -7 not allowed.
create definer = 'tarn_definer'@'localhost' procedure GROUP_ADD(
  in workno1 varchar(64), in actor1 int, in groupname1 varchar(64), inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_id int;
  declare v_name varchar(64) default trim(groupname1);
  declare continue handler for not found set v_id = null;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -1;
  if trim(workno1) = '' or workno1 is null or v_name is null or v_name = '' then
    leave main;
  end if;
  start transaction;
  if not operator_may_manage(actor1) then
    rollback;
    set resval1 = -7;
    leave main;
  end if;
  select id into v_id from tarn.my_groups
   where workno = trim(workno1) and company_id = get_company_id() for update;
  if v_id is null then
    insert into tarn.my_groups (groupname, company_id, workno)
    values (v_name, get_company_id(), trim(workno1));
    set v_id = last_insert_id();
  end if;
  commit;
  set resval1 = v_id;
end$$

-- Sets the permission text of group group_id1.
-- Result: group_id1; 0 no such group in this company; -1 bad input; -7 not
-- allowed.
create definer = 'tarn_definer'@'localhost' procedure GROUP_SET_AUTHS(
  in workno1 varchar(64), in actor1 int, in group_id1 int, in auths1 varchar(128), inout resval1 int)
  modifies sql data sql security definer
begin
  call set_rights(actor1, 'group', group_id1, auths1, 0, resval1);
end$$

-- Whether p_ids is a list of ids ("3,5,12"; empty for none).
create function is_id_list(p_ids varchar(4096)) returns int
  deterministic no sql sql security invoker
return p_ids is not null and p_ids regexp '^([0-9]{1,10}(,[0-9]{1,10})*)?$'$$

-- Replaces the memberships of one side. p_kind 'user': operator p_id gets
-- exactly the groups of p_ids; 'group': group p_id gets exactly the
-- operators of p_ids. Every id must belong to this company.
-- Result: p_id; 0 p_id is not of this company; -1 bad input; -7 not allowed.
create procedure set_memberships(in p_actor int, in p_kind varchar(8), in p_id int, in p_ids varchar(4096),
                                 out p_result int)
  modifies sql data sql security invoker
main: begin
  declare v_ok, v_want, v_have int;
  declare v_rest varchar(4096) default p_ids;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set p_result = -1;
  if p_id is null or not is_id_list(p_ids) then
    leave main;
  end if;
  start transaction;
  call lock_rights_row(p_actor, p_kind, p_id, 0, v_ok);
  if v_ok < 1 then
    rollback;
    set p_result = v_ok;
    leave main;
  end if;
  create temporary table if not exists membership_ids (id int not null primary key) engine=memory;
  delete from membership_ids;
  while v_rest <> '' do
    insert ignore into membership_ids values (cast(substring_index(v_rest, ',', 1) as unsigned));
    set v_rest = if(locate(',', v_rest) > 0, substring(v_rest, locate(',', v_rest) + 1), '');
  end while;
  select count(*) into v_want from membership_ids;
  if p_kind = 'user' then
    select count(*) into v_have from tarn.my_groups g join membership_ids m on m.id = g.id
     where g.company_id = get_company_id();
  else
    select count(*) into v_have from tarn.my_users u join membership_ids m on m.id = u.id
     where u.company_id = get_company_id();
  end if;
  if v_have <> v_want then
    rollback;
    drop temporary table membership_ids;
    leave main;
  end if;
  if p_kind = 'user' then
    delete from tarn.my_group_users where user_id = p_id;
    insert into tarn.my_group_users (user_id, group_id) select p_id, id from membership_ids;
  else
    delete from tarn.my_group_users where group_id = p_id;
    insert into tarn.my_group_users (user_id, group_id) select id, p_id from membership_ids;
  end if;
  commit;
  drop temporary table membership_ids;
  set p_result = p_id;
end$$

-- The groups of operator user_id1 become exactly group_ids1 ("3,5,12"; empty
-- for none). Result: user_id1; 0 no such operator in this company; -1 bad
-- input or a group of another company; -7 not allowed.
create definer = 'tarn_definer'@'localhost' procedure OPERATOR_SET_GROUPS(
  in workno1 varchar(64), in actor1 int, in user_id1 int, in group_ids1 varchar(4096), inout resval1 int)
  modifies sql data sql security definer
begin
  call set_memberships(actor1, 'user', user_id1, group_ids1, resval1);
end$$

-- The operators of group group_id1 become exactly user_ids1. Result:
-- group_id1; 0 no such group in this company; -1 bad input or an operator of
-- another company; -7 not allowed.
create definer = 'tarn_definer'@'localhost' procedure GROUP_SET_OPERATORS(
  in workno1 varchar(64), in actor1 int, in group_id1 int, in user_ids1 varchar(4096), inout resval1 int)
  modifies sql data sql security definer
begin
  call set_memberships(actor1, 'group', group_id1, user_ids1, resval1);
end$$

-- The day of the month of the company's automatic settlement
-- (tarn.company.balanceday): 0 none, 1..31 (a day beyond the month's last
-- settles on the last). It drives a company-wide run, so only a valid
-- administrator (isadmin) of this company sets it, and only for this
-- company's row. Result: 1; 0 no company row; -1 bad input; -7 not allowed.
create definer = 'tarn_definer'@'localhost' procedure COMPANY_SET_BALANCEDAY(
  in actor1 int, in balanceday1 int, inout resval1 int)
  modifies sql data sql security definer
main: begin
  declare v_n int;
  declare exit handler for sqlexception
  begin
    rollback;
    resignal;
  end;

  set resval1 = -1;
  if balanceday1 is null or balanceday1 < 0 or balanceday1 > 31 then
    leave main;
  end if;
  start transaction;
  if not exists (select 1 from tarn.my_users
                  where id = actor1 and company_id = get_company_id() and isvalid >= 1 and isadmin > 0) then
    rollback;
    set resval1 = -7;
    leave main;
  end if;
  select count(*) into v_n from tarn.company where id > 0 and id = get_company_id() for update;
  if v_n = 0 then
    rollback;
    set resval1 = 0;
    leave main;
  end if;
  update tarn.company set balanceday = balanceday1 where id > 0 and id = get_company_id();
  commit;
  set resval1 = 1;
end$$

delimiter ;
