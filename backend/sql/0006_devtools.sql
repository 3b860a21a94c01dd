-- What the stand-in records for tests and people to inspect (service role and psql only):
-- calls received by recording edge functions, error reports sent to the ingest address, and the
-- small postal-code table behind the address lookup.

create table devtools.function_calls (
  id bigint generated always as identity primary key,
  name text not null,
  body jsonb,
  received_at timestamptz not null default now()
);

create table devtools.error_reports (
  id bigint generated always as identity primary key,
  received_at timestamptz not null default now(),
  event jsonb not null
);

create table devtools.ceps (
  cep text primary key check (cep ~ '^[0-9]{8}$'),
  logradouro text not null default '',
  complemento text not null default '',
  bairro text not null default '',
  localidade text not null,
  uf text not null check (uf ~ '^[A-Z]{2}$'),
  estado text not null,
  regiao text not null,
  ibge text not null default '',
  ddd text not null default ''
);

grant select, insert, update, delete on all tables in schema devtools to service_role;

insert into devtools.ceps (cep, logradouro, complemento, bairro, localidade, uf, estado, regiao, ibge, ddd) values
  ('01001000', 'Praça da Sé', 'lado ímpar', 'Sé', 'São Paulo', 'SP', 'São Paulo', 'Sudeste', '3550308', '11'),
  ('20040002', 'Rua da Assembleia', 'até 67/68', 'Centro', 'Rio de Janeiro', 'RJ', 'Rio de Janeiro', 'Sudeste', '3304557', '21'),
  ('30130010', 'Praça Sete de Setembro', '', 'Centro', 'Belo Horizonte', 'MG', 'Minas Gerais', 'Sudeste', '3106200', '31'),
  ('80010000', 'Praça Tiradentes', '', 'Centro', 'Curitiba', 'PR', 'Paraná', 'Sul', '4106902', '41'),
  ('88015200', 'Rua Felipe Schmidt', '', 'Centro', 'Florianópolis', 'SC', 'Santa Catarina', 'Sul', '4205407', '48'),
  ('75690000', '', '', '', 'Caldas Novas', 'GO', 'Goiás', 'Centro-Oeste', '5204508', '64'),
  ('70040010', 'SBS Quadra 1', '', 'Asa Sul', 'Brasília', 'DF', 'Distrito Federal', 'Centro-Oeste', '5300108', '61'),
  ('40020000', 'Praça da Sé', '', 'Centro', 'Salvador', 'BA', 'Bahia', 'Nordeste', '2927408', '71');
