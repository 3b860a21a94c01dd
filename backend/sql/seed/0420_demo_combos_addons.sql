-- Demo combos and add-ons of "Parque Demo".
--
-- Add-ons, one of each kind the counter handles:
--   Almoço Buffet         per person, R$ 59,90, R$ 49,90 with the passport (special price)
--   Armário               per ticket, at most 2 per sale
--   Estacionamento        per order
--   Protetor Solar        free quantity
--   Aluguel de Boia       price bands: two categories, cheaper from 10 units, the double one
--                         dearer on weekends
--   Passeio a Cavalo      counted stock: 8 a day, 3 left tomorrow, sold out the day after
--   Churrasco de Domingo  visible on Sundays only
--   Seguro Aventura       per person, mandatory with the zip line
--   Fotos Digitais        per order, stand-alone only
--   Pipoca                free quantity, the gift of a combo
-- Combos:
--   Família Feliz         10 % off two adults and two children of the passport, highlighted,
--                         at most 3 per sale
--   Passaporte + Almoço   fixed price with a paid add-on
--   Aventura com Brinde   zip line and a half passport with gifts (weekends, like the zip line)
--   Barco em Família      fixed price, one QR code for the group
--   Kids Express          sales for a day close at 18:00 the day before
--   Combo Réveillon       sold out
-- The days of the counted stock follow the workstation's date: devtools.refresh_demo_addons(today)
-- runs at every `serve --seed demo` start.

insert into adicionais (id, tenant_id, nome, descricao_curta, categoria, preco, regra_quantidade,
                        quantidade_maxima, obrigatorio, controla_estoque, destaque,
                        dias_semana_visivel, precos_faixa, codigo_integracao, ordem) values
  ('a1d00000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111',
   'Almoço Buffet', 'Buffet livre com uma bebida não alcoólica.', 'alimentacao',
   59.90, 'por_pessoa', null, false, false, true, null, null, 'ALM-BUF', 2),
  ('a1d00000-0000-4000-8000-000000000003', '11111111-1111-4111-8111-111111111111',
   'Armário', 'Armário com chave durante a visita.', 'infraestrutura',
   20.00, 'por_ingresso', 2, false, false, false, null, null, null, 3),
  ('a1d00000-0000-4000-8000-000000000004', '11111111-1111-4111-8111-111111111111',
   'Estacionamento', 'Uma vaga de carro pelo dia.', 'infraestrutura',
   30.00, 'por_pedido', null, false, false, false, null, null, 'EST-DIA', 4),
  ('a1d00000-0000-4000-8000-000000000005', '11111111-1111-4111-8111-111111111111',
   'Protetor Solar', 'Frasco de 120 ml, FPS 50.', 'conveniencia',
   25.00, 'livre', null, false, false, false, null, null, null, 5),
  ('a1d00000-0000-4000-8000-000000000006', '11111111-1111-4111-8111-111111111111',
   'Aluguel de Boia', 'Boias para o rio lento.', 'experiencia',
   0, 'livre', null, false, false, false, null,
   '{"categorias": [
      {"id": "individual", "nome": "Individual", "ordem": 1, "faixas": [
        {"preco": 50, "qtd_min": 1}, {"preco": 40, "qtd_min": 10}]},
      {"id": "dupla", "nome": "Dupla", "ordem": 2, "faixas": [
        {"preco": 70, "qtd_min": 1}, {"preco": 60, "qtd_min": 10},
        {"preco": 80, "qtd_min": 1, "dias_semana": [0, 6]}]}
    ]}'::jsonb, 'BOIA', 6),
  ('a1d00000-0000-4000-8000-000000000007', '11111111-1111-4111-8111-111111111111',
   'Passeio a Cavalo', 'Trilha de 40 minutos com guia.', 'experiencia',
   40.00, 'livre', null, false, true, false, null, null, 'CAVALO', 7),
  ('a1d00000-0000-4000-8000-000000000008', '11111111-1111-4111-8111-111111111111',
   'Churrasco de Domingo', 'Só aos domingos, no restaurante do lago.', 'alimentacao',
   69.90, 'por_pessoa', null, false, false, false, array[0], null, null, 8),
  ('a1d00000-0000-4000-8000-000000000009', '11111111-1111-4111-8111-111111111111',
   'Seguro Aventura', 'Cobertura de acidentes na descida, obrigatória.', 'conveniencia',
   8.00, 'por_pessoa', null, false, false, false, null, null, 'SEG-AV', 9),
  ('a1d00000-0000-4000-8000-000000000010', '11111111-1111-4111-8111-111111111111',
   'Fotos Digitais', 'Todas as fotos do dia por e-mail.', 'pacotes',
   35.00, 'por_pedido', null, false, false, false, null, null, null, 10),
  ('a1d00000-0000-4000-8000-000000000011', '11111111-1111-4111-8111-111111111111',
   'Pipoca', 'Saco médio de pipoca doce ou salgada.', 'alimentacao',
   12.00, 'livre', null, false, false, false, null, null, null, 11);

-- Which add-ons each ticket type offers.
insert into adicional_ingressos (tenant_id, adicional_id, tipo_ingresso_id, obrigatorio,
                                 preco_especial, ordem)
select '11111111-1111-4111-8111-111111111111', adicional::uuid, tipo::uuid, obrigatorio,
       especial, ordem
from (values
  ('a1d00000-0000-4000-8000-000000000002', 'd2000000-0000-4000-8000-000000000001', null, 49.90::numeric, 2),
  ('a1d00000-0000-4000-8000-000000000003', 'd2000000-0000-4000-8000-000000000001', null, null, 3),
  ('a1d00000-0000-4000-8000-000000000004', 'd2000000-0000-4000-8000-000000000001', null, null, 4),
  ('a1d00000-0000-4000-8000-000000000005', 'd2000000-0000-4000-8000-000000000001', null, null, 5),
  ('a1d00000-0000-4000-8000-000000000006', 'd2000000-0000-4000-8000-000000000001', null, null, 6),
  ('a1d00000-0000-4000-8000-000000000007', 'd2000000-0000-4000-8000-000000000001', null, null, 7),
  ('a1d00000-0000-4000-8000-000000000008', 'd2000000-0000-4000-8000-000000000001', null, null, 8),
  ('a1d00000-0000-4000-8000-000000000009', 'd2000000-0000-4000-8000-000000000002', true, null, 1),
  ('a1d00000-0000-4000-8000-000000000005', 'd2000000-0000-4000-8000-000000000002', null, null, 2),
  ('a1d00000-0000-4000-8000-000000000005', 'd2000000-0000-4000-8000-000000000003', null, null, 1),
  ('a1d00000-0000-4000-8000-000000000011', 'd2000000-0000-4000-8000-000000000004', null, null, 1)
) as l (adicional, tipo, obrigatorio, especial, ordem);

insert into combos (id, tenant_id, nome, descricao, ativo, requer_data, destaque, tipo_desconto,
                    percentual_desconto, preco_combo, preco_original, max_por_pedido,
                    dias_antecedencia_venda, hora_corte_venda, quantidade_vendida,
                    quantidade_maxima, modo_qrcode, ordem) values
  ('c0b00000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111',
   'Família Feliz', 'Dois adultos e duas crianças com 10% de desconto.', true, true, true,
   'percentual', 10, null, null, 3, null, null, 0, null, 'por_pessoa', 1),
  ('c0b00000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111',
   'Passaporte + Almoço', 'Passaporte inteira com almoço buffet.', true, true, false,
   'fixo', null, 149.90, 179.90, null, null, null, 0, null, 'por_pessoa', 2),
  ('c0b00000-0000-4000-8000-000000000003', '11111111-1111-4111-8111-111111111111',
   'Aventura com Brinde', 'Tirolesa e passaporte meia, com pipoca e protetor de brinde.', true,
   true, false, 'brinde', null, null, null, null, null, null, 0, null, 'por_pessoa', 3),
  ('c0b00000-0000-4000-8000-000000000004', '11111111-1111-4111-8111-111111111111',
   'Barco em Família', 'Dois adultos e duas crianças no passeio de barco, um QR code só.', true,
   true, false, 'fixo', null, 99.90, 110.00, null, null, null, 0, null, 'unico', 4),
  ('c0b00000-0000-4000-8000-000000000005', '11111111-1111-4111-8111-111111111111',
   'Kids Express', 'Day use kids com pipoca. Vendas até as 18h da véspera.', true, true, false,
   'fixo', null, 55.00, 62.00, null, 1, '18:00:00', 0, null, 'por_pessoa', 5),
  ('c0b00000-0000-4000-8000-000000000006', '11111111-1111-4111-8111-111111111111',
   'Combo Réveillon', 'Esgotado.', true, true, false, 'fixo', null, 199.90, 240.00, null, null,
   null, 20, 20, 'por_pessoa', 6);

insert into combo_itens (id, tenant_id, combo_id, tipo_ingresso_id, adicional_id, is_brinde,
                         categoria_lote_id, quantidade, preco_unitario, ordem)
select item::uuid, '11111111-1111-4111-8111-111111111111', combo::uuid, tipo::uuid,
       adicional::uuid, brinde, categoria::uuid, quantidade, preco, ordem
from (values
  ('c0b10000-0000-4000-8000-000000000001', 'c0b00000-0000-4000-8000-000000000001',
   'd2000000-0000-4000-8000-000000000001', null, false, 'd1000000-0000-4000-8000-000000000001', 2, 120.00, 1),
  ('c0b10000-0000-4000-8000-000000000002', 'c0b00000-0000-4000-8000-000000000001',
   'd2000000-0000-4000-8000-000000000001', null, false, 'd1000000-0000-4000-8000-000000000003', 2, 80.00, 2),
  ('c0b10000-0000-4000-8000-000000000003', 'c0b00000-0000-4000-8000-000000000002',
   'd2000000-0000-4000-8000-000000000001', null, false, 'd1000000-0000-4000-8000-000000000001', 1, 120.00, 1),
  ('c0b10000-0000-4000-8000-000000000004', 'c0b00000-0000-4000-8000-000000000002',
   null, 'a1d00000-0000-4000-8000-000000000002', false, null, 1, 59.90, 2),
  ('c0b10000-0000-4000-8000-000000000005', 'c0b00000-0000-4000-8000-000000000003',
   'd2000000-0000-4000-8000-000000000002', null, false, null, 1, 45.00, 1),
  ('c0b10000-0000-4000-8000-000000000006', 'c0b00000-0000-4000-8000-000000000003',
   'd2000000-0000-4000-8000-000000000001', null, false, 'd1000000-0000-4000-8000-000000000002', 1, 60.00, 2),
  ('c0b10000-0000-4000-8000-000000000007', 'c0b00000-0000-4000-8000-000000000003',
   null, 'a1d00000-0000-4000-8000-000000000011', true, null, 1, 12.00, 3),
  ('c0b10000-0000-4000-8000-000000000008', 'c0b00000-0000-4000-8000-000000000003',
   null, 'a1d00000-0000-4000-8000-000000000005', true, null, 1, 25.00, 4),
  ('c0b10000-0000-4000-8000-000000000009', 'c0b00000-0000-4000-8000-000000000004',
   'd2000000-0000-4000-8000-000000000003', null, false, null, 2, 35.00, 1),
  ('c0b10000-0000-4000-8000-000000000010', 'c0b00000-0000-4000-8000-000000000004',
   'd2000000-0000-4000-8000-000000000003', null, false, null, 2, 20.00, 2),
  ('c0b10000-0000-4000-8000-000000000011', 'c0b00000-0000-4000-8000-000000000005',
   'd2000000-0000-4000-8000-000000000004', null, false, null, 1, 50.00, 1),
  ('c0b10000-0000-4000-8000-000000000012', 'c0b00000-0000-4000-8000-000000000005',
   null, 'a1d00000-0000-4000-8000-000000000011', false, null, 1, 12.00, 2),
  ('c0b10000-0000-4000-8000-000000000013', 'c0b00000-0000-4000-8000-000000000006',
   'd2000000-0000-4000-8000-000000000001', null, false, 'd1000000-0000-4000-8000-000000000001', 2, 120.00, 1)
) as i (item, combo, tipo, adicional, brinde, categoria, quantidade, preco, ordem);

-- The counted stock of the horse ride for 90 days from `p_today`; rows that exist are kept (orders
-- point at them), and each run sets again what the first days show: 3 left tomorrow, none the day
-- after. The sold-out combo stays sold out.
create function devtools.refresh_demo_addons(p_today date) returns void
language plpgsql as $$
declare
  demo constant uuid := '11111111-1111-4111-8111-111111111111';
  horse constant uuid := 'a1d00000-0000-4000-8000-000000000007';
begin
  insert into adicional_disponibilidade (tenant_id, adicional_id, data, ativo, estoque_disponivel)
  select demo, horse, d::date, true, 8
  from generate_series(p_today, p_today + 90, interval '1 day') d
  on conflict (adicional_id, data) do nothing;
  update adicional_disponibilidade set estoque_disponivel = 3
  where adicional_id = horse and data = p_today + 1;
  update adicional_disponibilidade set estoque_disponivel = 0
  where adicional_id = horse and data = p_today + 2;
  update combos set quantidade_vendida = quantidade_maxima
  where id = 'c0b00000-0000-4000-8000-000000000006';
end
$$;
