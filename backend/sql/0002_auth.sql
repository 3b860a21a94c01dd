-- Authentication users, sessions and rotating refresh tokens. Passwords are bcrypt hashes
-- (pgcrypto); refresh tokens are stored only as SHA-256 digests. The gateway reaches these tables
-- only through the functions below, which only service_role may execute.

create table auth.users (
  id uuid primary key default gen_random_uuid(),
  email text not null unique check (email = lower(email) and email like '%_@_%'),
  encrypted_password text not null,
  email_confirmed_at timestamptz default now(),
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb not null default '{"provider": "email", "providers": ["email"]}',
  raw_user_meta_data jsonb not null default '{}',
  banned_until timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  user_agent text,
  created_at timestamptz not null default now(),
  refreshed_at timestamptz not null default now()
);
create index on auth.sessions (user_id);

create table auth.refresh_tokens (
  id bigint generated always as identity primary key,
  token_digest text not null unique,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  parent_digest text,
  revoked boolean not null default false,
  created_at timestamptz not null default now()
);
create index on auth.refresh_tokens (session_id);

create function auth.hash_password(p_password text) returns text
language sql volatile set search_path = '' as $$
  select extensions.crypt(p_password, extensions.gen_salt('bf', 10))
$$;

create function auth.digest_token(p_token text) returns text
language sql immutable set search_path = '' as $$
  select encode(extensions.digest(p_token, 'sha256'), 'hex')
$$;

create function auth.new_token() returns text
language sql volatile set search_path = '' as $$
  select translate(encode(extensions.gen_random_bytes(24), 'base64'), '+/', '-_')
$$;

-- The user object the auth service returns.
create function auth.user_json(p_user auth.users) returns jsonb
language sql stable set search_path = '' as $$
  select jsonb_build_object(
    'id', p_user.id,
    'aud', 'authenticated',
    'role', 'authenticated',
    'email', p_user.email,
    'email_confirmed_at', p_user.email_confirmed_at,
    'confirmed_at', p_user.email_confirmed_at,
    'phone', '',
    'last_sign_in_at', p_user.last_sign_in_at,
    'app_metadata', p_user.raw_app_meta_data,
    'user_metadata', p_user.raw_user_meta_data,
    'identities', '[]'::jsonb,
    'created_at', p_user.created_at,
    'updated_at', p_user.updated_at,
    'is_anonymous', false)
$$;

create function auth.create_user(p_email text, p_password text,
                                 p_user_metadata jsonb default '{}', p_id uuid default null)
returns uuid
language sql volatile set search_path = '' as $$
  insert into auth.users (id, email, encrypted_password, raw_user_meta_data)
  values (coalesce(p_id, gen_random_uuid()), lower(trim(p_email)), auth.hash_password(p_password),
          coalesce(p_user_metadata, '{}'))
  returning id
$$;

create function auth.issue_refresh_token(p_session_id uuid, p_parent_digest text) returns text
language plpgsql volatile set search_path = '' as $$
declare
  token text := auth.new_token();
begin
  insert into auth.refresh_tokens (token_digest, session_id, parent_digest)
  values (auth.digest_token(token), p_session_id, p_parent_digest);
  return token;
end
$$;

-- Password grant: one row (user, new session, refresh token) or none when the e-mail or the
-- password does not match.
create function auth.sign_in_with_password(p_email text, p_password text, p_user_agent text)
returns table (user_json jsonb, session_id uuid, refresh_token text)
language plpgsql volatile security definer set search_path = '' as $$
declare
  found_user auth.users;
  new_session uuid;
begin
  select * into found_user from auth.users u
  where u.email = lower(trim(p_email))
    and (u.banned_until is null or u.banned_until < now());
  if found_user.id is null
     or found_user.encrypted_password <> extensions.crypt(p_password, found_user.encrypted_password) then
    if found_user.id is null then
      -- Same cost as a real check, so timing does not tell which e-mails exist.
      perform extensions.crypt(coalesce(p_password, ''), extensions.gen_salt('bf', 10));
    end if;
    return;
  end if;
  update auth.users set last_sign_in_at = now() where id = found_user.id
  returning * into found_user;
  insert into auth.sessions (user_id, user_agent) values (found_user.id, p_user_agent)
  returning id into new_session;
  return query select auth.user_json(found_user), new_session,
                      auth.issue_refresh_token(new_session, null);
end
$$;

-- Refresh grant with rotation: the presented token is revoked and a child issued.
-- outcome: 'ok', 'not_found' or 'already_used'.
create function auth.refresh_session(p_token text)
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

-- The user behind a still-existing session (null when the session is gone).
create function auth.user_of_session(p_session_id uuid, p_user_id uuid) returns jsonb
language sql stable security definer set search_path = '' as $$
  select auth.user_json(u) from auth.users u join auth.sessions s on s.user_id = u.id
  where s.id = p_session_id and u.id = p_user_id
$$;

-- Local sign-out: ends one session and its refresh tokens; false when it did not exist.
create function auth.sign_out(p_session_id uuid) returns boolean
language plpgsql volatile security definer set search_path = '' as $$
begin
  delete from auth.sessions where id = p_session_id;
  return found;
end
$$;

create function auth.set_password(p_user_id uuid, p_password text) returns void
language sql volatile security definer set search_path = '' as $$
  update auth.users set encrypted_password = auth.hash_password(p_password), updated_at = now()
  where id = p_user_id
$$;

create function auth.password_matches(p_user_id uuid, p_password text) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select encrypted_password = extensions.crypt(p_password, encrypted_password)
                   from auth.users where id = p_user_id), false)
$$;

grant execute on function auth.sign_in_with_password(text, text, text),
                          auth.refresh_session(text),
                          auth.user_of_session(uuid, uuid),
                          auth.sign_out(uuid),
                          auth.set_password(uuid, text),
                          auth.password_matches(uuid, text)
  to service_role;
