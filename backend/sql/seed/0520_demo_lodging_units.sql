-- The demo park's physical units, named as the park calls them (the types already have as many
-- units as their `quantidade_unidades`):
--   Suíte Standard  Suíte 101 … Suíte 110        Camping Bosque    Bosque 01 … Bosque 30
--   Chalé Família   Chalé 1 … Chalé 4            Vaga com Energia  Vaga E01 … Vaga E12
--   Suíte Master    Master 1, Master 2           Pacote Feriado    Vaga P1 … Vaga P8

select velatto.completar_unidades(t.id)
from tipos_acomodacao t where t.tenant_id = '11111111-1111-4111-8111-111111111111';

update unidades_acomodacao u
set nome = n.prefixo || case when n.largura > 0 then lpad(n.k::text, n.largura, '0')
                             else n.k::text end,
    ordem = n.k
from (select u2.id, row_number() over (partition by u2.acomodacao_id
                                       order by u2.ordem, u2.nome, u2.id) as k,
             p.prefixo, p.largura
      from unidades_acomodacao u2
      join (values ('b0d00000-0000-4000-8000-000000000001'::uuid, 'Suíte 1', 2),
                   ('b0d00000-0000-4000-8000-000000000002'::uuid, 'Chalé ', 0),
                   ('b0d00000-0000-4000-8000-000000000003'::uuid, 'Master ', 0),
                   ('b0d00000-0000-4000-8000-000000000004'::uuid, 'Bosque ', 2),
                   ('b0d00000-0000-4000-8000-000000000005'::uuid, 'Vaga E', 2),
                   ('b0d00000-0000-4000-8000-000000000006'::uuid, 'Vaga P', 0))
           as p (tipo, prefixo, largura) on p.tipo = u2.acomodacao_id) n
where u.id = n.id;
