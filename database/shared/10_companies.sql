-- Companies, vendors and operators. Shared by every company schema.
-- Every statement is idempotent: the installer runs this file on every call.
--
-- Operators, groups and memberships are rights: a table whose comment starts
-- with "rights:" is written by the operator procedures of the company schemas
-- only (company/procedures/50_operators.sql); the client account reads it.

create table if not exists company (
  id              int not null,
  name            varchar(128) not null default '',
  isprepayment    int not null default 1,          -- 1 prepaid company, 0 post-paid
  units           int not null default 0,          -- 3: readings in litres
  balanceday      int not null default 0,          -- day of month of automatic settlement; <= 0 none
  balanceperiod   varchar(16) null,                -- last period settled automatically ("yyyyMM")
  is_forward      int not null default 0,
  forward_addr    varchar(128) null,
  forward_port    int not null default 0,
  cardkey         varchar(64) null,
  primary key (id)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

create table if not exists vendors (
  id              int not null,
  name            varchar(128) not null default '',
  cardkey         varchar(64) null,
  primary key (id)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

create table if not exists vendors_company (
  companyid       int not null,
  vendorid        int not null,
  primary key (companyid, vendorid),
  key vendors_company_vendor (vendorid)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

-- Operators. The login reads the row by company and login name; the password
-- column holds a password hash (libsodium crypto_pwhash_str text), never the
-- password itself.
create table if not exists my_users (
  id              int not null auto_increment,
  loginname       varchar(64) not null,
  password        varchar(255) not null default '',
  username        varchar(64) not null default '',
  company_id      int not null,
  isvalid         int not null default 1,
  isadmin         int not null default 0,
  auths           varchar(128) not null default '000000000000',
  primary key (id),
  unique key my_users_login (company_id, loginname)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

create table if not exists my_groups (
  id              int not null auto_increment,
  groupname       varchar(64) not null default '',
  company_id      int not null,
  auths           varchar(128) not null default '000000000000',
  primary key (id),
  key my_groups_company (company_id)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

-- Exactly these two columns: the membership queries join it unqualified with
-- my_users and my_groups, so an id or name column here would be ambiguous.
create table if not exists my_group_users (
  user_id         int not null,
  group_id        int not null,
  primary key (user_id, group_id),
  key my_group_users_group (group_id)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

-- Set here rather than in the create statements, so that schemas made before
-- the marks get them too.
-- workno: the work number of the request that added the row, so that a
-- repeated request finds it instead of adding a second one.
alter table my_users comment = 'rights: operators of every company',
  add column if not exists workno varchar(64) null,
  add unique key if not exists my_users_workno (workno);
alter table my_groups comment = 'rights: operator groups',
  add column if not exists workno varchar(64) null,
  add unique key if not exists my_groups_workno (workno);
alter table my_group_users comment = 'rights: group memberships';
-- The settlement day drives a company-wide run: set by an administrator
-- through COMPANY_SET_BALANCEDAY only (a column whose comment starts with
-- "rights:" is not written by the client account).
alter table company modify column balanceday int not null default 0
  comment 'rights: day of month of automatic settlement; <= 0 none';

-- Steps of database/install that run once per server.
create table if not exists install_steps (
  name            varchar(64) not null,
  done_at         datetime not null default current_timestamp,
  primary key (name)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci
  comment='install: steps of database/install done on this server';

-- Steps of database/install that run once per server.
create table if not exists install_steps (
  name            varchar(64) not null,
  done_at         datetime not null default current_timestamp,
  primary key (name)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci
  comment='install: steps of database/install done on this server';

insert ignore into vendors (id, name) values (1, '默认供应商');
