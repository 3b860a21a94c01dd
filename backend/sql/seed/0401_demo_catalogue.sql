-- Demo ticket catalogue of "Parque Demo": a principal passport with price fluctuation over three
-- lot categories, a zip line sold only on weekends, a boat ride with optional participant data,
-- a kids' day-use whose data is filled after payment, and the reasons for forced sales.
-- The days themselves are kept relative to the workstation's date by
-- devtools.refresh_demo_catalogue(today), which `serve --seed demo` runs at every start.

insert into categorias_lote (id, tenant_id, nome, preco, tipo_publico, ordem) values
  ('d1000000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111', 'Adulto', 120, 'adulto', 1),
  ('d1000000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111', 'Meia', 60, 'adulto', 2),
  ('d1000000-0000-4000-8000-000000000003', '11111111-1111-4111-8111-111111111111', 'Criança', 80, 'crianca', 3);

insert into tipos_ingresso (id, tenant_id, nome, descricao, tipo, ativo, status, principal,
                            form_config, cpf_opcional_por_idade, idade_minima_cpf,
                            modo_coleta_participantes, preco_base, preco_exibicao_modo,
                            preco_exibicao_categoria_id, voucher_instrucoes, ordem) values
  ('d2000000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111',
   'Passaporte Parque', 'Acesso a todas as piscinas e toboáguas.', 'dayuse', true, 'publicado',
   true, null, true, 12, 'obrigatorio', 120, 'categoria_especifica',
   'd1000000-0000-4000-8000-000000000001',
   array['Apresente o QR Code na catraca.', 'Pulseira obrigatória durante a visita.'], 1),
  ('d2000000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111',
   'Tirolesa Radical', 'Descida de 400 m sobre o lago. Só aos fins de semana.', 'evento', true,
   'publicado', false,
   '{"campos": [
      {"id": "nome", "tipo": "nome", "label": "Nome Completo", "obrigatorio": true, "ordem": 0},
      {"id": "data_nascimento", "tipo": "data", "label": "Data de Nascimento", "obrigatorio": true, "ordem": 1},
      {"id": "cpf", "tipo": "cpf", "label": "CPF", "obrigatorio": true, "ordem": 2},
      {"id": "telefone", "tipo": "texto", "label": "Telefone de emergência", "obrigatorio": true, "ordem": 3, "mascara": "telefone"},
      {"id": "rg", "tipo": "texto", "label": "RG", "obrigatorio": false, "ordem": 4, "mascara": "rg"},
      {"id": "cep", "tipo": "texto", "label": "CEP", "obrigatorio": false, "ordem": 5, "mascara": "cep"},
      {"id": "peso", "tipo": "radio", "label": "Faixa de peso", "obrigatorio": true, "ordem": 6,
       "opcoes": ["Até 60 kg", "60 a 90 kg", "90 a 120 kg"]}
    ]}'::jsonb,
   true, 12, 'obrigatorio', 45, null, null, array['Chegue 20 minutos antes do horário.'], 2),
  ('d2000000-0000-4000-8000-000000000003', '11111111-1111-4111-8111-111111111111',
   'Passeio de Barco', 'Volta de 30 minutos pela represa.', 'dayuse', true, 'publicado', false,
   null, false, null, 'opcional', 35, null, null, null, 3),
  ('d2000000-0000-4000-8000-000000000004', '11111111-1111-4111-8111-111111111111',
   'Day Use Kids', 'Área infantil com monitores.', 'dayuse', true, 'publicado', false, null,
   false, null, 'pos_pagamento', 50, null, null, null, 4),
  -- A draft type: never on sale.
  ('d2000000-0000-4000-8000-000000000005', '11111111-1111-4111-8111-111111111111',
   'Mergulho Noturno', 'Em breve.', 'evento', true, 'rascunho', false, null, false, null,
   'obrigatorio', 90, null, null, null, 5);

-- The passport's price moves with the calendar (weekends and holidays) and with occupancy.
insert into flutuacao_config (id, tenant_id, tipo_ingresso_id, nome, ativo) values
  ('d3000000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111',
   'd2000000-0000-4000-8000-000000000001', 'Tarifa dinâmica do passaporte', true);

insert into flutuacao_niveis (id, tenant_id, flutuacao_config_id, nome, ordem, ocupacao_min) values
  ('d4000000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111',
   'd3000000-0000-4000-8000-000000000001', 'BAR 1 - Baixa', 1, 0),
  ('d4000000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111',
   'd3000000-0000-4000-8000-000000000001', 'BAR 2 - Média', 2, 50),
  ('d4000000-0000-4000-8000-000000000003', '11111111-1111-4111-8111-111111111111',
   'd3000000-0000-4000-8000-000000000001', 'BAR 3 - Alta', 3, null);

-- Children's lots have no fluctuation price: they keep their stored price.
insert into flutuacao_niveis_precos (tenant_id, nivel_id, categoria_lote_id, preco)
select '11111111-1111-4111-8111-111111111111', nivel::uuid, categoria::uuid, preco
from (values
  ('d4000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000001', 110.00),
  ('d4000000-0000-4000-8000-000000000001', 'd1000000-0000-4000-8000-000000000002', 55.00),
  ('d4000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000001', 129.90),
  ('d4000000-0000-4000-8000-000000000002', 'd1000000-0000-4000-8000-000000000002', 64.95),
  ('d4000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000001', 149.90),
  ('d4000000-0000-4000-8000-000000000003', 'd1000000-0000-4000-8000-000000000002', 74.95)
) as p (nivel, categoria, preco);

-- Forced sales need a reason from the list (at least 10 characters when typed under "Outros");
-- courtesies take free text.
insert into motivos_config (tenant_id, modulo, modo, min_caracteres) values
  ('11111111-1111-4111-8111-111111111111', 'pdv_override_venda', 'catalogo', 10);

insert into motivos (tenant_id, modulo, nome, imutavel, ativo) values
  ('11111111-1111-4111-8111-111111111111', 'pdv_override_venda', 'Outros', true, true),
  ('11111111-1111-4111-8111-111111111111', 'pdv_override_venda', 'Grupo escolar confirmado', false, true),
  ('11111111-1111-4111-8111-111111111111', 'pdv_override_venda', 'Autorização da gerência', false, true),
  ('11111111-1111-4111-8111-111111111111', 'pdv_override_venda', 'Evento especial', false, true),
  ('11111111-1111-4111-8111-111111111111', 'pdv_override_venda', 'Reserva antiga', false, false),
  ('11111111-1111-4111-8111-111111111111', 'cortesia', 'Outros', true, true),
  ('11111111-1111-4111-8111-111111111111', 'cortesia', 'Parceria', false, true);

-- The sale days, relative to `p_today` (the workstation's date), for 90 days. Rows that exist are
-- kept as they are (orders point at them), so the demo only grows; each run sets again what the
-- demo shows on its first days:
--   today        the boat ride's sales closed (a manager may force it)
--   today + 1    little stock left of the passport (5)
--   today + 2    the passport sold out (not on the calendar for the counter operator)
--   today + 3    the passport at the high price level (calendar); weekends too
-- The zip line is sold on Saturdays and Sundays only; every day has an inactive early-bird lot.
create function devtools.refresh_demo_catalogue(p_today date) returns void
language plpgsql as $$
declare
  demo constant uuid := '11111111-1111-4111-8111-111111111111';
  passport constant uuid := 'd2000000-0000-4000-8000-000000000001';
  zipline constant uuid := 'd2000000-0000-4000-8000-000000000002';
  boat constant uuid := 'd2000000-0000-4000-8000-000000000003';
  kids constant uuid := 'd2000000-0000-4000-8000-000000000004';
  config constant uuid := 'd3000000-0000-4000-8000-000000000001';
  high constant uuid := 'd4000000-0000-4000-8000-000000000003';
begin
  -- Availability rows.
  insert into disponibilidade_ingresso (tenant_id, tipo_ingresso_id, data, ativo, estoque_total,
                                        estoque_disponivel, horario_entrada, horario_saida)
  select demo, t.tipo, d::date, true, t.estoque, t.estoque, t.entrada, t.saida
  from generate_series(p_today, p_today + 90, interval '1 day') d
  cross join (values (passport, 200, time '09:00', time '18:00'),
                     (zipline, 20, time '10:00', time '16:00'),
                     (boat, 40, time '09:00', null::time),
                     (kids, 60, time '09:00', time '17:00')) as t (tipo, estoque, entrada, saida)
  where t.tipo <> zipline or extract(isodow from d) in (6, 7)
  on conflict (tipo_ingresso_id, data) do nothing;

  -- Lots of each new row, linked to their categories.
  insert into lotes_ingresso (tenant_id, tipo_ingresso_id, disponibilidade_id, categoria_lote_id,
                              nome, preco, descricao, ativo, ordem)
  select demo, d.tipo_ingresso_id, d.id, l.categoria, l.nome, l.preco, l.descricao, l.ativo, l.ordem
  from disponibilidade_ingresso d
  join (values
    (passport, 'd1000000-0000-4000-8000-000000000001'::uuid, 'Inteira', 120.00, null, true, 1),
    (passport, 'd1000000-0000-4000-8000-000000000002'::uuid, 'Meia-entrada', 60.00,
     'Estudantes, professores e idosos com documento.', true, 2),
    (passport, 'd1000000-0000-4000-8000-000000000003'::uuid, 'Infantil', 80.00,
     'De 3 a 11 anos.', true, 3),
    (passport, 'd1000000-0000-4000-8000-000000000001'::uuid, 'Antecipado', 90.00,
     'Encerrado.', false, 4),
    (zipline, null::uuid, 'Descida', 45.00, null, true, 1),
    (boat, null::uuid, 'Adulto', 35.00, null, true, 1),
    (boat, null::uuid, 'Criança', 20.00, 'Até 11 anos.', true, 2),
    (kids, null::uuid, 'Criança', 50.00, null, true, 1)
  ) as l (tipo, categoria, nome, preco, descricao, ativo, ordem) on l.tipo = d.tipo_ingresso_id
  where d.tenant_id = demo and d.data >= p_today
    and not exists (select 1 from lotes_ingresso x where x.disponibilidade_id = d.id);

  -- What the first days show.
  update disponibilidade_ingresso set venda_encerra_em = now() - interval '1 minute'
  where tipo_ingresso_id = boat and data = p_today;
  update disponibilidade_ingresso set estoque_disponivel = 5
  where tipo_ingresso_id = passport and data = p_today + 1;
  update disponibilidade_ingresso set estoque_disponivel = 0
  where tipo_ingresso_id = passport and data = p_today + 2;

  insert into flutuacao_calendario (tenant_id, flutuacao_config_id, data, nivel_id, motivo)
  select demo, config, d::date, high,
         case when d::date = p_today + 3 then 'Feriado' else 'Fim de semana' end
  from generate_series(p_today, p_today + 90, interval '1 day') d
  where d::date = p_today + 3 or extract(isodow from d) in (6, 7)
  on conflict (flutuacao_config_id, data) do nothing;
end
$$;
