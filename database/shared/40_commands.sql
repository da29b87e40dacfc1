-- Device command queues. The client inserts rows with cmd_status 0; the
-- collection server (or the MQTT bridge) sends them, sets the status and
-- fills in the send and process times. Columns the client leaves out must
-- have defaults.

create table if not exists command (
  id                bigint not null auto_increment,
  cmd               int not null,
  cmd_type          int not null default 187,       -- 187 meter, 170 the concentrator itself
  cmd_status        int not null default 0,         -- 0 queued
  username          varchar(64) null,
  jizhongqi_id      int null,
  watermeter_mac    bigint unsigned null,
  addtime           datetime null default current_timestamp,
  change_switch     int null,
  change_ton        bigint null,
  wait_time         int null,
  server_url        text null,
  change_bw         int null,
  change_factor     int null,
  change_preamble   int null,
  change_freq_rx    int null,
  change_freq_tx    int null,
  sendtime          datetime null,
  processtime       datetime null,
  primary key (id),
  key command_status (cmd_status, jizhongqi_id),
  key command_meter (watermeter_mac, id),
  key command_hub (jizhongqi_id, id)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;

create table if not exists mqttcommand (
  id                bigint not null auto_increment,
  device_id         varchar(64) null,               -- platform identifier of the module
  watermeter_mac    bigint unsigned null,
  cmdstr            text null,                      -- frame as hexadecimal text
  cmd_type          int not null default 2,
  cmd               int null,
  value1            int null,
  jizhongqi_id      int null,
  cmd_status        int not null default 0,
  addtime           datetime null default current_timestamp,
  sendtime          datetime null,
  processtime       datetime null,
  primary key (id),
  key mqttcommand_meter (watermeter_mac, cmd),
  key mqttcommand_status (cmd_status)
) engine=InnoDB default charset=utf8mb4 collate=utf8mb4_general_ci;
