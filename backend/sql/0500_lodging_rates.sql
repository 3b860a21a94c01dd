-- Lodging rates: units sold per night for the best-available-rate triggers, weekday lists kept to
-- 0 (Sunday) … 6 (Saturday), and the indexes of the counter's lodging reads.

-- Units of the tenant's rooms sold per night of [p_inicio, p_fim): every night of the period, 0
-- when nothing was sold. A reservation holds its unit while it is confirmed (a paid counter sale)
-- or pending (a payment link not yet paid or expired) and its order is neither cancelled, expired
-- nor refunded; camping reservations are not rooms and do not count.
create function public.get_vendidos_periodo_tenant(p_tenant_id uuid, p_inicio date, p_fim date)
returns table (data date, vendidos integer)
language plpgsql stable security definer set search_path = '' as $$
begin
  if not velatto.can_access_tenant(p_tenant_id) and auth.role() <> 'service_role' then
    raise exception using errcode = '42501', message = 'Sem acesso às reservas desta empresa';
  end if;
  if p_inicio is null or p_fim is null or p_fim <= p_inicio then
    return;
  end if;
  return query
    select n.noite::date,
           coalesce(sum(coalesce(r.quantidade_consumida, 1)) filter (where r.id is not null), 0)::integer
    from generate_series(p_inicio, p_fim - 1, interval '1 day') as n (noite)
    left join public.reservas r
      on r.tenant_id = p_tenant_id
     and r.modalidade = 'hospedagem'
     and r.status in ('confirmada', 'pendente')
     and r.data_checkin <= n.noite::date and r.data_checkout > n.noite::date
     and exists (select 1 from public.pedidos p
                 where p.id = r.pedido_id and p.status in ('pago', 'pendente'))
    group by n.noite
    order by n.noite;
end
$$;

alter table temporadas
  add constraint temporadas_dias_semana_check check (dias_semana <@ array[0, 1, 2, 3, 4, 5, 6]);
alter table tarifas
  add constraint tarifas_dias_semana_check check (dias_semana <@ array[0, 1, 2, 3, 4, 5, 6]);
alter table hospedagem_bar_tarifa
  add constraint hospedagem_bar_tarifa_dias_semana_check
  check (dias_semana <@ array[0, 1, 2, 3, 4, 5, 6]);

create index on reservas (tenant_id, data_checkin, data_checkout);
create index on temporadas (tenant_id, modalidade, ativo);
create index on planos_tarifarios (tenant_id, modalidade, ativo);
create index on janelas_venda_acomodacao (tenant_id, ativo);
create index on hospedagem_bar_tarifa (tenant_id, ativo);
