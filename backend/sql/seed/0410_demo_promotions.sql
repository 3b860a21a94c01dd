-- Demo promotions and coupons of "Parque Demo": every promotion type the counter applies, the
-- payment-method promotions and every kind of coupon.
--
-- Passaporte Parque   "Grupo 5+" (5 tickets 10 %, 10 tickets 15 %), "2º adulto com 50%" and
--                     "Dia do Parque" (20 % on today + 4, fixed when the demo data is loaded)
--                     compete (non-cumulative); "Compra antecipada" (10 % from 7 days ahead) and
--                     "Infantil a R$ 70" (price ceiling of the children's lots) stack.
-- Tirolesa Radical    "Leve 4, pague 3" (buy 3, the 4th free), cumulative.
-- Passeio de Barco    "Volte grátis" (2 adult tickets give a return visit valid 30 days after
--                     the use day), cumulative.
-- Day Use Kids        "Kids família" (tier from 1 ticket, 10 %, priority 2) and "Kids 10%"
--                     (fixed 10 %, priority 3): equal benefit, the priority decides.
-- Payment             PIX: 5 % on everything plus 3 % on the passport (both cumulative); card:
--                     3 % (non-cumulative, so the card's 5 % on the passport does not add).

select devtools.refresh_demo_catalogue(current_date);

insert into promocoes (id, tenant_id, nome, descricao, tipo_id, prioridade, acumulavel,
                       aplicacao_automatica, aplicar_em_adicionais, data_especifica,
                       mensagem_aviso, limite_compra)
select p.id::uuid, '11111111-1111-4111-8111-111111111111', p.nome, p.descricao, t.id,
       p.prioridade, p.acumulavel, true, p.adicionais, p.dia, p.aviso, p.limite
from (values
  ('d6000000-0000-4000-8000-000000000001', 'Grupo 5+', 'Desconto progressivo para grupos.',
   'TIERED_QUANTITY', 2, false, true, null::date, null, null::integer),
  ('d6000000-0000-4000-8000-000000000002', 'Compra antecipada',
   'Compre com 7 dias ou mais de antecedência.', 'EARLY_PURCHASE', 5, true, false, null, null,
   null),
  ('d6000000-0000-4000-8000-000000000003', 'Dia do Parque', 'Um dia especial com 20% off.',
   'FIXED_DATE', 1, false, false, current_date + 4, 'Válido somente para o Dia do Parque.', null),
  ('d6000000-0000-4000-8000-000000000004', 'Leve 4, pague 3', 'Na compra de 3 descidas, a 4ª é grátis.',
   'BUY_N_GET_M', 3, true, false, null, null, 6),
  ('d6000000-0000-4000-8000-000000000005', 'Volte grátis',
   'Dois passeios de barco dão direito a uma volta grátis em até 30 dias.', 'RETURN_TICKET', 4,
   true, false, null, 'Agende o retorno na área do cliente.', null),
  ('d6000000-0000-4000-8000-000000000006', '2º adulto com 50%', 'Metade do preço no segundo adulto.',
   'CATEGORY_PAIR_DISCOUNT', 3, false, false, null, null, null),
  ('d6000000-0000-4000-8000-000000000007', 'Infantil a R$ 70', 'Preço teto do ingresso infantil.',
   'TARIFA_FIXA', 6, true, false, null, null, null),
  ('d6000000-0000-4000-8000-000000000008', 'Kids família', 'Crianças com 10% off.',
   'TIERED_QUANTITY', 2, false, false, null, null, null),
  ('d6000000-0000-4000-8000-000000000009', 'Kids 10%', 'Crianças com 10% off.',
   'FIXED_DISCOUNT', 3, false, false, null, null, null),
  ('d6000000-0000-4000-8000-000000000010', 'Desconto PIX', '5% pagando com PIX.',
   'PAYMENT_METHOD_DISCOUNT', 1, true, false, null, null, null),
  ('d6000000-0000-4000-8000-000000000011', 'PIX Passaporte', 'Mais 3% no passaporte com PIX.',
   'PAYMENT_METHOD_DISCOUNT', 2, true, false, null, null, null),
  ('d6000000-0000-4000-8000-000000000012', 'Cartão à vista', '3% no cartão de crédito.',
   'PAYMENT_METHOD_DISCOUNT', 1, false, false, null, null, null),
  ('d6000000-0000-4000-8000-000000000013', 'Cartão Passaporte', '5% no passaporte com cartão.',
   'PAYMENT_METHOD_DISCOUNT', 2, true, false, null, null, null)
) as p (id, nome, descricao, tipo, prioridade, acumulavel, adicionais, dia, aviso, limite)
join promocao_tipo t on t.nome = p.tipo;

insert into promocao_produtos (tenant_id, promocao_id, tipo_ingresso_id)
select '11111111-1111-4111-8111-111111111111', x.promocao::uuid, x.tipo::uuid
from (values
  ('d6000000-0000-4000-8000-000000000001', 'd2000000-0000-4000-8000-000000000001'),
  ('d6000000-0000-4000-8000-000000000002', 'd2000000-0000-4000-8000-000000000001'),
  ('d6000000-0000-4000-8000-000000000003', 'd2000000-0000-4000-8000-000000000001'),
  ('d6000000-0000-4000-8000-000000000004', 'd2000000-0000-4000-8000-000000000002'),
  ('d6000000-0000-4000-8000-000000000005', 'd2000000-0000-4000-8000-000000000003'),
  ('d6000000-0000-4000-8000-000000000006', 'd2000000-0000-4000-8000-000000000001'),
  ('d6000000-0000-4000-8000-000000000007', 'd2000000-0000-4000-8000-000000000001'),
  ('d6000000-0000-4000-8000-000000000008', 'd2000000-0000-4000-8000-000000000004'),
  ('d6000000-0000-4000-8000-000000000009', 'd2000000-0000-4000-8000-000000000004'),
  ('d6000000-0000-4000-8000-000000000011', 'd2000000-0000-4000-8000-000000000001'),
  ('d6000000-0000-4000-8000-000000000013', 'd2000000-0000-4000-8000-000000000001')
) as x (promocao, tipo);

insert into promocao_tiers (tenant_id, promocao_id, ordem, quantidade_min, desconto_percentual)
values
  ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000001', 1, 5, 10),
  ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000001', 2, 10, 15),
  ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000008', 1, 1, 10);

insert into promocao_early_purchase (tenant_id, promocao_id, modo, dias_antecedencia_min,
                                     desconto_percentual)
values ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000002', 'dias',
        7, 10);

insert into promocao_fixed_discount (tenant_id, promocao_id, ordem, quantidade_min,
                                     desconto_percentual)
values
  ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000003', 1, null, 20),
  ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000009', 1, 1, 10);

insert into promocao_buy_n_get (tenant_id, promocao_id, produto_compra_id, quantidade_compra,
                                produto_gratis_id, quantidade_gratis, preco_produto_gratis)
values
  ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000004',
   'd2000000-0000-4000-8000-000000000002', 3, 'd2000000-0000-4000-8000-000000000002', 1, 45),
  ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000005',
   'd2000000-0000-4000-8000-000000000003', 2, 'd2000000-0000-4000-8000-000000000003', 1, 35);

insert into promocao_retorno (tenant_id, promocao_id, compra_dias_semana, validade_base,
                              validade_dias)
values ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000005',
        array[0, 1, 2, 3, 4, 5, 6], 'data_uso', 30);

insert into promocao_category_pair (tenant_id, promocao_id, desconto_percentual, quantidade_min,
                                    categorias_elegiveis, desconto_no_mais_barato)
values ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000006', 50, 1,
        array['adulto'], true);

-- The ceiling names one children's lot; every lot of its category follows it.
insert into promocao_tarifa_fixa (tenant_id, promocao_id, lote_id, preco_fixo)
select '11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000007', l.id, 70
from lotes_ingresso l
where l.tipo_ingresso_id = 'd2000000-0000-4000-8000-000000000001'
  and l.categoria_lote_id = 'd1000000-0000-4000-8000-000000000003'
order by l.id
limit 1;

insert into promocao_pagamento (tenant_id, promocao_id, forma_pagamento, desconto_percentual)
values
  ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000010', 'pix', 5),
  ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000011', 'pix', 3),
  ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000012', 'credit_card', 3),
  ('11111111-1111-4111-8111-111111111111', 'd6000000-0000-4000-8000-000000000013', 'credit_card', 5);

-- Coupons: a capped percentage, an amount with a minimum order, a non-cumulative one, one that
-- covers add-ons, an expired one, a used-up one, one use per customer, one tied to a promotion
-- and to the boat ride, weekends only, a single-use one and an inactive one.
insert into cupons (tenant_id, codigo, nome, tipo_desconto, valor, valor_maximo_desconto,
                    valor_minimo_pedido, validade_inicio, validade_fim, ativo, promocao_id,
                    aplicar_em_adicionais, mensagem_aviso, acumulavel, limite_uso, usos,
                    limite_uso_por_cliente, tipo_ingresso_ids, dias_semana)
select '11111111-1111-4111-8111-111111111111', c.codigo, c.nome, c.tipo, c.valor, c.maximo,
       c.minimo, now() - interval '1 day', c.fim, c.ativo, c.promocao::uuid, c.adicionais,
       c.aviso, c.acumulavel, c.limite, c.usos, c.por_cliente, c.tipos::uuid[], c.dias::integer[]
from (values
  ('BEMVINDO10', 'Boas-vindas', 'percentual', 10, 30, null::numeric,
   now() + interval '365 days', true, null, false,
   'Válido para <b>ingressos</b>. Desconto de até R$ 30,00.', true, null::integer, 0, null::integer,
   null, null),
  ('DESC20', 'R$ 20 acima de R$ 100', 'valor', 20, null, 100, now() + interval '365 days', true,
   null, false, null, true, null, 0, null, null, null),
  ('EXCLUSIVO15', 'Exclusivo (não acumula)', 'percentual', 15, null, null,
   now() + interval '365 days', true, null, false, 'Não acumula com promoções automáticas.',
   false, null, 0, null, null, null),
  ('ADICIONAIS10', 'Vale também nos adicionais', 'percentual', 10, null, null,
   now() + interval '365 days', true, null, true, null, true, null, 0, null, null, null),
  ('EXPIRADO', 'Campanha encerrada', 'percentual', 10, null, null,
   (current_date - 3)::timestamptz, true, null, false, null, true, null, 0, null, null, null),
  ('ESGOTADO', 'Primeiros clientes', 'percentual', 10, null, null, now() + interval '365 days',
   true, null, false, null, true, 1, 1, null, null, null),
  ('UMAPORCLIENTE', 'Uma vez por cliente', 'valor', 15, null, null, now() + interval '365 days',
   true, null, false, null, true, null, 0, 1, null, null),
  ('BARCO5', 'R$ 5 no passeio de barco', 'valor', 5, null, null, now() + interval '365 days',
   true, 'd6000000-0000-4000-8000-000000000005', false, null, true, null, 0, null,
   '{d2000000-0000-4000-8000-000000000003}', null),
  ('FIMDESEMANA', 'Só aos fins de semana', 'percentual', 10, null, null,
   now() + interval '365 days', true, null, false, null, true, null, 0, null, null, '{0,6}'),
  ('PRIMEIRA', 'Uso único', 'valor', 10, null, null, now() + interval '365 days', true, null,
   false, null, true, 1, 0, null, null, null),
  ('INATIVO', 'Desativado', 'percentual', 50, null, null, now() + interval '365 days', false,
   null, false, null, true, null, 0, null, null, null)
) as c (codigo, nome, tipo, valor, maximo, minimo, fim, ativo, promocao, adicionais, aviso,
        acumulavel, limite, usos, por_cliente, tipos, dias);
