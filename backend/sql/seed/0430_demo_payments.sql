-- Demo payment settings of "Parque Demo": card fees passed on to the customer with three
-- instalments free of interest, and two SuperTEF card terminals served by the local simulator
-- (the amount's last two centavo digits choose what a charge does; see backend/README.md).

insert into tenant_payment_fees (tenant_id, provedor, taxa_pix, taxas_cartao,
                                 repassar_taxa_cliente, max_parcelas, parcelas_sem_juros,
                                 valor_minimo_parcela_centavos, metodos_habilitados) values
  ('11111111-1111-4111-8111-111111111111', 'pagarme', 0.99,
   '{"1": 4.39, "2": 5.19, "3": 6.19, "4": 7.19, "5": 8.19, "6": 9.19, "7": 10.19, "8": 11.19,
     "9": 12.19, "10": 13.19, "11": 14.19, "12": 15.19}',
   true, 12, 3, 500, array['pix', 'credit_card']);

insert into tenant_tef_config (id, tenant_id, provider, ativo, api_token, cliente_chave, terminais)
values
  ('d9000000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111', 'supertef',
   true, 'demo-supertef-token', 'demo-cliente-0001',
   '[{"pos_id": 101, "nome": "Caixa 1", "is_default": true, "ativo": true},
     {"pos_id": 102, "nome": "Caixa 2", "is_default": false, "ativo": true}]');
