-- Payment-link and quote tokens are unique across all tenants (they name a public page). A
-- caller who could choose one would learn from a uniqueness refusal that another park holds it,
-- so request roles never choose them: the server draws one when none is given, and a given or
-- changed token is refused whatever it is. Functions that create links and quotes run as their
-- owner and keep choosing.

create or replace function velatto.server_chosen_token() returns trigger
language plpgsql set search_path = '' as $$
begin
  if current_user not in ('anon', 'authenticated') then
    return new;
  end if;
  if tg_op = 'INSERT' then
    if new.token is not null then
      raise exception using errcode = '42501', message = 'O token é gerado pelo servidor';
    end if;
    new.token := replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '');
  elsif new.token is distinct from old.token then
    raise exception using errcode = '42501', message = 'O token é gerado pelo servidor';
  end if;
  return new;
end
$$;

create trigger server_chosen_token before insert or update on links_pagamento
  for each row execute function velatto.server_chosen_token();
create trigger server_chosen_token before insert or update on cotacoes
  for each row execute function velatto.server_chosen_token();
