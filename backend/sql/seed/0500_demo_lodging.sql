-- Demo lodging and camping of "Parque Demo". Rooms:
--   Suíte Standard   2 adults + 1 child, 10 units; only 2 left on today + 3
--   Chalé Família    4 adults + 3 children (6 in all), 4 units; stop-sell on today + 6
--   Suíte Master     2 adults, 2 units, sold only inside a window of its own (today … today + 60)
-- Plans: "Tarifa Flexível" (card or PIX, 5 % tax, 5 % off with PIX, one child up to 6 free) and
-- "Tarifa PIX" (PIX only, 5 % tax, 10 % off with PIX).
-- Seasons, kept relative to the workstation's date:
--   Fim de semana       Friday and Saturday nights, today − 30 … today + 180, priority 2
--   Alta temporada      today + 20 … today + 40, priority 3 (wins over the weekend season);
--                       best-available-rate levels for "Tarifa Flexível": BAR 1 → BAR 2 from 30
--                       days ahead (so it starts at BAR 2 today), BAR 2 → BAR 3 at 50 % occupancy
--   Feriado prolongado  today + 25 … today + 28, priority 5, "Tarifa Flexível" only
-- Promotions: "Fique mais" (nights 1–2 0 %, from the 3rd night 25 %) against "Desconto 10%" (every
-- night 10 %) on the standard suite, and a PIX-only 20 % that the counter never applies to rates.
-- Camping: "Camping Bosque" per person (children up to 5 free), "Vaga com Energia" per spot (2
-- nights at least, R$ 25 per person beyond 4), "Pacote Feriado" per package (2 or 3 nights, longer
-- stays extended); "Alta camping" adds 20 % on per-person and per-spot nights in the high season.

insert into tipos_acomodacao (id, tenant_id, nome, descricao, modalidade, ativo, ordem, max_adultos,
                              max_criancas, max_ocupacao_total, quantidade_unidades, tipo_cama,
                              tamanho_m2, base_preco, capacidade_em, aceita_veiculo, tem_energia,
                              pet_friendly)
select t.id::uuid, '11111111-1111-4111-8111-111111111111', t.nome, t.descricao, t.modalidade, true,
       t.ordem, t.adultos, t.criancas, t.total, t.unidades, t.cama, t.m2, t.base, t.capacidade,
       t.veiculo, t.energia, t.pet
from (values
  ('b0d00000-0000-4000-8000-000000000001', 'Suíte Standard', 'Quarto com varanda para o lago.',
   'hospedagem', 1, 2, 1, 3, 10, 'Casal', 22.0, null, null, false, false, false),
  ('b0d00000-0000-4000-8000-000000000002', 'Chalé Família', 'Chalé com dois quartos e cozinha.',
   'hospedagem', 2, 4, 3, 6, 4, 'Casal + 2 solteiro', 45.0, null, null, false, false, false),
  ('b0d00000-0000-4000-8000-000000000003', 'Suíte Master', 'Suíte com banheira de hidromassagem.',
   'hospedagem', 3, 2, 0, null, 2, 'King', 35.0, null, null, false, false, false),
  ('b0d00000-0000-4000-8000-000000000004', 'Camping Bosque', 'Barracas à sombra das árvores.',
   'camping', 1, 8, 6, 12, 30, null, null, 'por_pessoa', 'pessoa', false, true, true),
  ('b0d00000-0000-4000-8000-000000000005', 'Vaga com Energia', 'Vaga para carro ou trailer.',
   'camping', 2, 4, 4, 4, 12, null, null, 'por_vaga', 'vaga', true, true, true),
  ('b0d00000-0000-4000-8000-000000000006', 'Pacote Feriado', 'Vaga com café da manhã incluso.',
   'camping', 3, 4, 4, 6, 8, null, null, 'por_pacote', 'vaga', true, false, false)
) as t (id, nome, descricao, modalidade, ordem, adultos, criancas, total, unidades, cama, m2, base,
        capacidade, veiculo, energia, pet);

insert into planos_tarifarios (id, tenant_id, nome, descricao, ordem, modalidade, forma_pagamento,
                               taxa_imposto_percentual, desconto_pix_ativo, desconto_pix_percentual,
                               criancas_gratis_qtd, criancas_gratis_idade_max, ativo) values
  ('b1a00000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111',
   'Tarifa Flexível', 'Cancelamento grátis até 7 dias antes.', 1, 'hospedagem', 'ambos', 5, true, 5,
   1, 6, true),
  ('b1a00000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111',
   'Tarifa PIX', 'Pagamento antecipado por PIX.', 2, 'hospedagem', 'pix', 5, true, 10, 0, null,
   true),
  ('b1a00000-0000-4000-8000-000000000003', '11111111-1111-4111-8111-111111111111',
   'Camping', null, 1, 'camping', 'ambos', 3, false, 0, 0, null, true);

-- Days are set by devtools.refresh_demo_lodging.
insert into temporadas (id, tenant_id, nome, data_inicio, data_fim, dias_semana, prioridade,
                        planos_permitidos, acrescimo_percentual, modalidade) values
  ('b2a00000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111',
   'Fim de semana', current_date, current_date, array[5, 6], 2, null, 0, 'hospedagem'),
  ('b2a00000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111',
   'Alta temporada', current_date, current_date, null, 3, null, 0, 'hospedagem'),
  ('b2a00000-0000-4000-8000-000000000003', '11111111-1111-4111-8111-111111111111',
   'Feriado prolongado', current_date, current_date, null, 5,
   array['b1a00000-0000-4000-8000-000000000001'::uuid], 0, 'hospedagem'),
  ('b2a00000-0000-4000-8000-000000000004', '11111111-1111-4111-8111-111111111111',
   'Alta camping', current_date, current_date, null, 1, null, 20, 'camping');

-- Room rates: without a season for every day, then per season (the weekend ones on Friday and
-- Saturday). "Tarifa PIX" has no season rates: its season nights fall back to its plain rates.
insert into tarifas (id, tenant_id, plano_tarifario_id, acomodacao_id, temporada_id, dias_semana,
                     valores_pessoas, diaria_minima)
select r.id::uuid, '11111111-1111-4111-8111-111111111111', r.plano::uuid, r.tipo::uuid,
       r.temporada::uuid, r.dias, r.valores::jsonb, r.minimo
from (values
  ('b3a00000-0000-4000-8000-000000000001', 'b1a00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000001', null, null::integer[], '{"1": 180, "2": 220, "3": 260}', 1),
  ('b3a00000-0000-4000-8000-000000000002', 'b1a00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000001', 'b2a00000-0000-4000-8000-000000000001', array[5, 6],
   '{"1": 220, "2": 280, "3": 320}', 1),
  ('b3a00000-0000-4000-8000-000000000003', 'b1a00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000001', 'b2a00000-0000-4000-8000-000000000002', null,
   '{"1": 260, "2": 320, "3": 380}', 1),
  ('b3a00000-0000-4000-8000-000000000004', 'b1a00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000001', 'b2a00000-0000-4000-8000-000000000003', null,
   '{"1": 340, "2": 400, "3": 460}', 1),
  ('b3a00000-0000-4000-8000-000000000005', 'b1a00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000002', null, null, '{"2": 350, "4": 450, "extra": 60}', 1),
  ('b3a00000-0000-4000-8000-000000000006', 'b1a00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000002', 'b2a00000-0000-4000-8000-000000000001', array[5, 6],
   '{"2": 420, "4": 520, "extra": 70}', 1),
  ('b3a00000-0000-4000-8000-000000000007', 'b1a00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000002', 'b2a00000-0000-4000-8000-000000000002', null,
   '{"2": 480, "4": 600, "extra": 80}', 1),
  ('b3a00000-0000-4000-8000-000000000008', 'b1a00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000002', 'b2a00000-0000-4000-8000-000000000003', null,
   '{"2": 560, "4": 700, "extra": 90}', 1),
  ('b3a00000-0000-4000-8000-000000000009', 'b1a00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000003', null, null, '{"1": 400, "2": 450}', 1),
  ('b3a00000-0000-4000-8000-000000000010', 'b1a00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000003', 'b2a00000-0000-4000-8000-000000000002', null,
   '{"1": 520, "2": 580}', 1),
  ('b3a00000-0000-4000-8000-000000000011', 'b1a00000-0000-4000-8000-000000000002',
   'b0d00000-0000-4000-8000-000000000001', null, null, '{"1": 170, "2": 200, "3": 240}', 1),
  ('b3a00000-0000-4000-8000-000000000012', 'b1a00000-0000-4000-8000-000000000002',
   'b0d00000-0000-4000-8000-000000000002', null, null, '{"2": 320, "4": 420, "extra": 55}', 1),
  ('b3a00000-0000-4000-8000-000000000013', 'b1a00000-0000-4000-8000-000000000002',
   'b0d00000-0000-4000-8000-000000000003', null, null, '{"2": 420}', 1),
  -- camping, one rate per area, without a season
  ('b3a00000-0000-4000-8000-000000000021', 'b1a00000-0000-4000-8000-000000000003',
   'b0d00000-0000-4000-8000-000000000004', null, null,
   '{"valor_adulto": 60, "valor_crianca": 30, "criancas_gratis_ate_idade": 5}', 1),
  ('b3a00000-0000-4000-8000-000000000022', 'b1a00000-0000-4000-8000-000000000003',
   'b0d00000-0000-4000-8000-000000000005', null, null,
   '{"valor_vaga": 120, "valor_pessoa_extra": 25}', 2),
  ('b3a00000-0000-4000-8000-000000000023', 'b1a00000-0000-4000-8000-000000000003',
   'b0d00000-0000-4000-8000-000000000006', null, null,
   '{"pacotes": {"2": {"adulto": 180, "crianca": 90}, "3": {"adulto": 250, "crianca": 120}}}', 2)
) as r (id, plano, tipo, temporada, dias, valores, minimo);

-- Best-available-rate levels of "Tarifa Flexível" in the high season. No BAR rate for the master
-- suite: its high-season nights keep the season's standard rate.
insert into hospedagem_bar_config (id, tenant_id, plano_tarifario_id, nome, ativo) values
  ('b4a00000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111',
   'b1a00000-0000-4000-8000-000000000001', 'BAR Flexível', true);
insert into hospedagem_bar_nivel (id, tenant_id, bar_config_id, nome, ordem, cor, ativo) values
  ('b5a00000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111',
   'b4a00000-0000-4000-8000-000000000001', 'BAR 1 - Base', 1, '#16a34a', true),
  ('b5a00000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111',
   'b4a00000-0000-4000-8000-000000000001', 'BAR 2 - Alta', 2, '#f59e0b', true),
  ('b5a00000-0000-4000-8000-000000000003', '11111111-1111-4111-8111-111111111111',
   'b4a00000-0000-4000-8000-000000000001', 'BAR 3 - Pico', 3, '#dc2626', true);
insert into hospedagem_temporada_bar (id, tenant_id, temporada_id, bar_config_id, bar_inicial_id) values
  ('b6a00000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111',
   'b2a00000-0000-4000-8000-000000000002', 'b4a00000-0000-4000-8000-000000000001',
   'b5a00000-0000-4000-8000-000000000001');
insert into hospedagem_bar_progressao (id, tenant_id, temporada_bar_id, bar_origem_id, bar_destino_id,
                                       trigger_quantidade, trigger_dias_antecedencia,
                                       trigger_ocupacao_percentual, ativo) values
  ('b7a00000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111',
   'b6a00000-0000-4000-8000-000000000001', 'b5a00000-0000-4000-8000-000000000001',
   'b5a00000-0000-4000-8000-000000000002', null, 30, null, true),
  ('b7a00000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111',
   'b6a00000-0000-4000-8000-000000000001', 'b5a00000-0000-4000-8000-000000000002',
   'b5a00000-0000-4000-8000-000000000003', null, null, 50, true);
insert into hospedagem_bar_tarifa (id, tenant_id, bar_nivel_id, acomodacao_id, dias_semana,
                                   valores_pessoas, ativo)
select b.id::uuid, '11111111-1111-4111-8111-111111111111', b.nivel::uuid, b.tipo::uuid, null,
       b.valores::jsonb, true
from (values
  ('b8a00000-0000-4000-8000-000000000001', 'b5a00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000001', '{"1": 280, "2": 340, "3": 400}'),
  ('b8a00000-0000-4000-8000-000000000002', 'b5a00000-0000-4000-8000-000000000002',
   'b0d00000-0000-4000-8000-000000000001', '{"1": 300, "2": 360, "3": 420}'),
  ('b8a00000-0000-4000-8000-000000000003', 'b5a00000-0000-4000-8000-000000000003',
   'b0d00000-0000-4000-8000-000000000001', '{"1": 340, "2": 410, "3": 480}'),
  ('b8a00000-0000-4000-8000-000000000004', 'b5a00000-0000-4000-8000-000000000002',
   'b0d00000-0000-4000-8000-000000000002', '{"2": 500, "4": 640, "extra": 85}')
) as b (id, nivel, tipo, valores);

-- Sale windows (days set by the refresh): the park's, and the master suite's own.
insert into janelas_venda_acomodacao (id, tenant_id, acomodacao_id, data_inicio, data_fim, ativo) values
  ('b9a00000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111', null,
   current_date, current_date, true),
  ('b9a00000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111',
   'b0d00000-0000-4000-8000-000000000003', current_date, current_date, true);

insert into promocoes (id, tenant_id, nome, descricao, tipo_id, prioridade, acumulavel,
                       aplicacao_automatica, hospedagem_apenas_pix)
select p.id::uuid, '11111111-1111-4111-8111-111111111111', p.nome, p.descricao, t.id, p.prioridade,
       false, true, p.pix
from (values
  ('bab00000-0000-4000-8000-000000000001', 'Fique mais', 'A partir da 3ª diária, 25% off.', 2, false),
  ('bab00000-0000-4000-8000-000000000002', 'Desconto 10%', '10% em todas as diárias.', 1, false),
  ('bab00000-0000-4000-8000-000000000003', 'PIX 20%', '20% pagando com PIX.', 3, true)
) as p (id, nome, descricao, prioridade, pix)
join promocao_tipo t on t.nome = 'HOSPEDAGEM_DESCONTO_DIARIA';

insert into promocao_hospedagem_diaria_desconto (tenant_id, promocao_id, numero_diaria_min,
                                                 numero_diaria_max, desconto_percentual) values
  ('11111111-1111-4111-8111-111111111111', 'bab00000-0000-4000-8000-000000000001', 1, 2, 0),
  ('11111111-1111-4111-8111-111111111111', 'bab00000-0000-4000-8000-000000000001', 3, null, 25),
  ('11111111-1111-4111-8111-111111111111', 'bab00000-0000-4000-8000-000000000002', 1, null, 10),
  ('11111111-1111-4111-8111-111111111111', 'bab00000-0000-4000-8000-000000000003', 1, null, 20);

insert into promocao_acomodacoes (tenant_id, promocao_id, acomodacao_id, plano_tarifario_id) values
  ('11111111-1111-4111-8111-111111111111', 'bab00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000001', null),
  ('11111111-1111-4111-8111-111111111111', 'bab00000-0000-4000-8000-000000000001',
   'b0d00000-0000-4000-8000-000000000002', 'b1a00000-0000-4000-8000-000000000001'),
  ('11111111-1111-4111-8111-111111111111', 'bab00000-0000-4000-8000-000000000002',
   'b0d00000-0000-4000-8000-000000000001', null),
  ('11111111-1111-4111-8111-111111111111', 'bab00000-0000-4000-8000-000000000003',
   'b0d00000-0000-4000-8000-000000000001', null);

-- The days of seasons, windows, promotions and nightly units follow `p_today`. Units rows for 90
-- nights are kept once written (sales change them); each run sets again what the demo shows: 2
-- standard suites left on today + 3 and the family chalet closed (stop-sell) on today + 6.
create function devtools.refresh_demo_lodging(p_today date) returns void
language plpgsql as $$
declare
  demo constant uuid := '11111111-1111-4111-8111-111111111111';
  standard constant uuid := 'b0d00000-0000-4000-8000-000000000001';
  chalet constant uuid := 'b0d00000-0000-4000-8000-000000000002';
begin
  update temporadas set data_inicio = s.inicio, data_fim = s.fim
  from (values ('b2a00000-0000-4000-8000-000000000001'::uuid, p_today - 30, p_today + 180),
               ('b2a00000-0000-4000-8000-000000000002'::uuid, p_today + 20, p_today + 40),
               ('b2a00000-0000-4000-8000-000000000003'::uuid, p_today + 25, p_today + 28),
               ('b2a00000-0000-4000-8000-000000000004'::uuid, p_today + 20, p_today + 40))
       as s (id, inicio, fim)
  where temporadas.id = s.id;

  update janelas_venda_acomodacao set data_inicio = w.inicio, data_fim = w.fim
  from (values ('b9a00000-0000-4000-8000-000000000001'::uuid, p_today - 1, p_today + 365),
               ('b9a00000-0000-4000-8000-000000000002'::uuid, p_today, p_today + 60))
       as w (id, inicio, fim)
  where janelas_venda_acomodacao.id = w.id;

  update promocoes set venda_inicio = p_today - 1, venda_fim = p_today + 120,
                       produto_inicio = p_today, produto_fim = p_today + 180
  where tenant_id = demo and id in ('bab00000-0000-4000-8000-000000000001',
                                    'bab00000-0000-4000-8000-000000000002',
                                    'bab00000-0000-4000-8000-000000000003');

  insert into disponibilidade_acomodacao (tenant_id, acomodacao_id, data, unidades_total,
                                          unidades_disponiveis, stop_sell)
  select demo, t.id, d::date, t.quantidade_unidades, t.quantidade_unidades, false
  from generate_series(p_today, p_today + 90, interval '1 day') d
  cross join tipos_acomodacao t
  where t.tenant_id = demo and t.modalidade = 'hospedagem'
  on conflict (acomodacao_id, data) do nothing;

  -- What earlier runs set on other days goes back to normal.
  update disponibilidade_acomodacao set stop_sell = false
  where acomodacao_id = chalet and stop_sell and data <> p_today + 6;
  update disponibilidade_acomodacao set unidades_disponiveis = unidades_total
  where acomodacao_id = standard and unidades_disponiveis = 2 and data <> p_today + 3;

  update disponibilidade_acomodacao set unidades_disponiveis = 2
  where acomodacao_id = standard and data = p_today + 3;
  update disponibilidade_acomodacao set stop_sell = true
  where acomodacao_id = chalet and data = p_today + 6;
end
$$;

select devtools.refresh_demo_lodging(current_date);
