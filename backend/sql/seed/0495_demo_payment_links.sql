-- Online payments of "Parque Demo": Pagar.me checkout links (served by the local simulator: the
-- amount's last two centavo digits choose what a checkout does; see backend/README.md), beside
-- the SuperTEF terminals. "Parque Suspenso" has no online configuration: its links are refused
-- as not configured.

insert into tenant_payment_providers (id, tenant_id, tipo, provedor, ativo, chave_publica,
                                      created_at) values
  ('d9500000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111', 'online',
   'pagarme', true, 'pk_test_parquedemo0001', '2026-01-01 12:00:00+00'),
  ('d9500000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111', 'terminal',
   'supertef', true, null, '2026-01-01 12:00:01+00');
