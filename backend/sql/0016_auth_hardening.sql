-- Auth rules a hosted auth service keeps: passwords longer than bcrypt reads (72 bytes) are
-- refused instead of silently cut; a refresh token presented again after it was rotated ends the
-- whole session (every token of the family); the forced change of a temporary password needs a
-- live session of a member who must change it, and ends that member's other sessions.

create or replace function auth.hash_password(p_password text) returns text
language plpgsql volatile set search_path = '' as $$
begin
  if octet_length(p_password) > 72 then
    raise exception using errcode = '22023', message = 'Password cannot be longer than 72 bytes';
  end if;
  return extensions.crypt(p_password, extensions.gen_salt('bf', 10));
end
$$;

create or replace function auth.refresh_session(p_token text)
returns table (outcome text, user_json jsonb, session_id uuid, refresh_token text)
language plpgsql volatile security definer set search_path = '' as $$
declare
  presented auth.refresh_tokens;
  owner auth.users;
begin
  select * into presented from auth.refresh_tokens t
  where t.token_digest = auth.digest_token(coalesce(p_token, ''))
  for update;
  if presented.id is null then
    return query select 'not_found', null::jsonb, null::uuid, null::text;
    return;
  end if;
  if presented.revoked then
    -- Reuse of a rotated token: whoever holds the newer one may be a thief, so the session and
    -- all its tokens go.
    delete from auth.sessions where id = presented.session_id;
    return query select 'already_used', null::jsonb, presented.session_id, null::text;
    return;
  end if;
  select u.* into owner from auth.users u join auth.sessions s on s.user_id = u.id
  where s.id = presented.session_id and (u.banned_until is null or u.banned_until < now());
  if owner.id is null then
    return query select 'not_found', null::jsonb, null::uuid, null::text;
    return;
  end if;
  update auth.refresh_tokens set revoked = true where id = presented.id;
  update auth.sessions set refreshed_at = now() where id = presented.session_id;
  return query select 'ok', auth.user_json(owner), presented.session_id,
                      auth.issue_refresh_token(presented.session_id, presented.token_digest);
end
$$;

-- outcome: 'ok', 'no_session' (the token's session is gone), 'not_required' (no active member
-- profile that must change its password) or 'same_password'.
create function auth.force_password_change(p_session_id uuid, p_user_id uuid, p_password text)
returns text
language plpgsql volatile security definer set search_path = '' as $$
declare
  profile public.admin_profiles;
begin
  perform 1 from auth.sessions s where s.id = p_session_id and s.user_id = p_user_id for update;
  if not found then
    return 'no_session';
  end if;
  select * into profile from public.admin_profiles p where p.user_id = p_user_id for update;
  if profile.id is null or not profile.ativo or not profile.deve_trocar_senha then
    return 'not_required';
  end if;
  if auth.password_matches(p_user_id, p_password) then
    return 'same_password';
  end if;
  perform auth.set_password(p_user_id, p_password);
  update public.admin_profiles set deve_trocar_senha = false, updated_at = now()
  where id = profile.id;
  delete from auth.sessions where user_id = p_user_id and id <> p_session_id;
  return 'ok';
end
$$;
grant execute on function auth.force_password_change(uuid, uuid, text) to service_role;

-- The maintenance password follows the same bound.
create or replace function velatto.set_maintenance(p_active boolean, p_message text default '',
                                                   p_password text default null)
returns void
language plpgsql volatile set search_path = '' as $$
begin
  if octet_length(p_password) > 72 then
    raise exception using errcode = '22023', message = 'Password cannot be longer than 72 bytes';
  end if;
  update velatto.configuracao_sistema
  set manutencao_ativa = p_active,
      manutencao_mensagem = coalesce(p_message, ''),
      manutencao_senha_hash = case when p_password is null then manutencao_senha_hash
                                   else extensions.crypt(p_password, extensions.gen_salt('bf', 10))
                              end,
      updated_at = now();
end
$$;
