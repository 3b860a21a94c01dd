-- Faults tests arm to see how the program copes with a call that fails, answers garbage or never
-- answers (service role and psql only). The gateway counts the calls to each target and fires a
-- fault once, on the call whose count reaches its ordinal; see "Fault injection" in the README.
--   alvo    rpc:<function>, or table:<name> for writes (POST, PATCH, DELETE on /rest/v1/<name>)
--   tipo    falhar (500 without running it), lixo (runs it, answers 200 with a body that is not
--           JSON), perder_resposta (runs it, closes the connection without answering)

create table devtools.faults (
  id bigint generated always as identity primary key,
  alvo text not null check (alvo ~ '^(rpc|table):[A-Za-z0-9_]+$'),
  ordinal integer not null default 1 check (ordinal >= 1),
  tipo text not null check (tipo in ('falhar', 'lixo', 'perder_resposta')),
  vistos integer not null default 0,
  disparada_em timestamptz,
  created_at timestamptz not null default now()
);
create index on devtools.faults (alvo) where disparada_em is null;

grant select, insert, update, delete on devtools.faults to service_role;

create function devtools.armar_falha(p_alvo text, p_ordinal integer, p_tipo text) returns bigint
language sql as $$
  insert into devtools.faults (alvo, ordinal, tipo) values (p_alvo, p_ordinal, p_tipo)
  returning id
$$;

create function devtools.limpar_falhas() returns void
language sql as $$
  delete from devtools.faults
$$;

-- Counts one call to a target (every armed fault not yet fired sees it); answers the kind of the
-- fault that fires on this call, or null.
create function devtools.registrar_chamada(p_alvo text) returns text
language sql as $$
  with vistas as (
    update devtools.faults f
    set vistos = f.vistos + 1,
        disparada_em = case when f.vistos + 1 >= f.ordinal then now() end
    where f.alvo = p_alvo and f.disparada_em is null
    returning f.id, f.tipo, f.disparada_em
  )
  select tipo from vistas where disparada_em is not null order by id limit 1
$$;

grant execute on function devtools.armar_falha(text, integer, text), devtools.limpar_falhas(),
  devtools.registrar_chamada(text) to service_role;
