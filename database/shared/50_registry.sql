-- Indexes the meter registry and the hub windows read by: a hub's relations
-- by age (clearing month-old ones), a meter's relations newest first with the
-- best signal on a tie (the route a command takes), and a company's meters
-- in address order (the warehouse).
create index if not exists jizhongqi_watermeter_hubtime on jizhongqi_watermeter (jizhongqi_id, node_updatetime);
create index if not exists jizhongqi_watermeter_route on jizhongqi_watermeter (watermeter_mac, node_updatetime, rssi);
-- The route index leads with the same columns.
drop index if exists jizhongqi_watermeter_meter on jizhongqi_watermeter;
create index if not exists watermeter_info_company_mac on watermeter_info (company_id, mac_addr);
