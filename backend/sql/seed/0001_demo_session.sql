-- Demo data for sessions: two parks (one suspended), staff in several groups, a master member,
-- a customer login, branding, the module catalogue and contracted modules, maintenance off.
-- Every demo password is Demo@2026 (listed in README.md). Fixed ids let tests refer to rows.

insert into tenants (id, slug, nome, ativo, bloqueado, bloqueio_mensagem, plano) values
  ('11111111-1111-4111-8111-111111111111', 'parque-demo', 'Parque Demo', true, false, null, 'profissional'),
  ('22222222-2222-4222-8222-222222222222', 'parque-suspenso', 'Parque Suspenso', true, true,
   'Acesso suspenso por pendência financeira. Fale com a Velatto.', 'padrao');

insert into modulos_sistema (slug, nome, path, categoria, icone, parent_slug, ordem) values
  ('dashboard', 'Dashboard', '/painel', 'geral', 'LayoutDashboard', null, 1),
  ('central-vendas', 'Central de Vendas', '/painel/vendas', 'vendas', 'ShoppingCart', null, 2),
  ('pdv', 'PDV', '/painel/vendas', 'vendas', 'Store', null, 3),
  ('ingressos', 'Ingressos', '/painel/ingressos', 'catalogo', 'Ticket', null, 10),
  ('combos', 'Combos', '/painel/combos', 'catalogo', 'Package', null, 11),
  ('promocoes', 'Promoções', '/painel/promocoes', 'catalogo', 'BadgePercent', null, 12),
  ('adicionais', 'Adicionais', '/painel/adicionais', 'catalogo', 'PlusSquare', null, 13),
  ('flutuacao-tarifaria', 'Flutuação Tarifária', '/painel/flutuacao', 'catalogo', 'TrendingUp', null, 14),
  ('pedidos', 'Pedidos', '/painel/pedidos', 'vendas', 'Receipt', null, 20),
  ('clientes', 'Clientes', '/painel/clientes', 'vendas', 'Users', null, 21),
  ('checkin', 'Check-in', '/painel/checkin', 'operacao', 'ScanLine', null, 22),
  ('links', 'Links', '/painel/links', 'vendas', 'Link', null, 23),
  ('relatorios', 'Relatórios', '/painel/relatorios', 'gestao', 'BarChart3', null, 30),
  ('financeiro', 'Financeiro', '/painel/financeiro', 'gestao', 'Wallet', null, 31),
  ('financeiro.contas', 'Contas', '/painel/financeiro/contas', 'gestao', 'Landmark', 'financeiro', 32),
  ('financeiro.chargebacks', 'Chargebacks', '/painel/financeiro/chargebacks', 'gestao', 'ShieldAlert', 'financeiro', 33),
  ('saques', 'Saques', '/painel/saques', 'gestao', 'ArrowDownToLine', null, 34),
  ('usuarios', 'Usuários', '/painel/usuarios', 'configuracao', 'UserCog', null, 40),
  ('configuracoes', 'Configurações', '/painel/configuracoes', 'configuracao', 'Settings', null, 41),
  ('auditoria', 'Auditoria', '/painel/auditoria', 'configuracao', 'ScrollText', null, 42),
  ('wiki', 'Wiki', '/painel/wiki', 'configuracao', 'BookOpen', null, 43),
  ('hospedagem', 'Hospedagem', '/painel/hospedagem', 'hospedagem', 'BedDouble', null, 50),
  ('camping', 'Camping', '/painel/camping', 'hospedagem', 'Tent', null, 51),
  ('excursoes', 'Excursões', '/painel/excursoes', 'vendas', 'Bus', null, 60),
  ('passaportes', 'Passaportes', '/painel/passaportes', 'vendas', 'IdCard', null, 61);

insert into tenant_modulos (tenant_id, modulo_slug) values
  ('11111111-1111-4111-8111-111111111111', 'pdv'),
  ('11111111-1111-4111-8111-111111111111', 'financeiro'),
  ('11111111-1111-4111-8111-111111111111', 'hospedagem'),
  ('11111111-1111-4111-8111-111111111111', 'camping'),
  ('22222222-2222-4222-8222-222222222222', 'pdv');

insert into grupos_usuario (id, tenant_id, nome, descricao, sistema, desconto_maximo_percentual,
                            limite_cortesia_valor) values
  ('c0000000-0000-4000-8000-000000000001', '11111111-1111-4111-8111-111111111111', 'Balcão',
   'Operadores do balcão de vendas', false, 10, 200.00),
  ('c0000000-0000-4000-8000-000000000002', '11111111-1111-4111-8111-111111111111', 'Administradores',
   'Acesso total ao painel', true, null, null),
  ('c0000000-0000-4000-8000-000000000003', '11111111-1111-4111-8111-111111111111', 'Consulta',
   'Consulta de pedidos e check-in, sem vendas', false, null, null),
  ('c0000000-0000-4000-8000-000000000004', '22222222-2222-4222-8222-222222222222', 'Balcão',
   'Operadores do balcão de vendas', false, 5, 100.00);

insert into permissoes_grupo (grupo_id, permissao_chave)
select 'c0000000-0000-4000-8000-000000000001'::uuid, unnest(array[
  'venda.access', 'venda.create', 'venda.cobrar_imediato', 'venda.gerar_link',
  'venda.aplicar_desconto', 'venda.cortesia', 'checkin.view'])
union all
select 'c0000000-0000-4000-8000-000000000003'::uuid, unnest(array['checkin.view', 'pedidos.view'])
union all
select 'c0000000-0000-4000-8000-000000000004'::uuid, unnest(array[
  'venda.access', 'venda.create', 'venda.cobrar_imediato']);

select auth.create_user(email, 'Demo@2026', jsonb_build_object('nome', nome), id)
from (values
  ('a0000000-0000-4000-8000-000000000001'::uuid, 'operador@parquedemo.com.br', 'Olívia Operadora'),
  ('a0000000-0000-4000-8000-000000000002'::uuid, 'gerente@parquedemo.com.br', 'Gustavo Gerente'),
  ('a0000000-0000-4000-8000-000000000003'::uuid, 'semacesso@parquedemo.com.br', 'Sérgio Sem Acesso'),
  ('a0000000-0000-4000-8000-000000000004'::uuid, 'novasenha@parquedemo.com.br', 'Nina Nova Senha'),
  ('a0000000-0000-4000-8000-000000000005'::uuid, 'master@velatto.com.br', 'Marta Master'),
  ('a0000000-0000-4000-8000-000000000006'::uuid, 'cliente@parquedemo.com.br', 'Carlos Cliente'),
  ('a0000000-0000-4000-8000-000000000007'::uuid, 'operador@parquesuspenso.com.br', 'Otávio Operador')
) as demo (id, email, nome);

insert into admin_profiles (id, user_id, tenant_id, email, nome, telefone, role, grupo_id,
                            deve_trocar_senha) values
  ('b0000000-0000-4000-8000-000000000001', 'a0000000-0000-4000-8000-000000000001',
   '11111111-1111-4111-8111-111111111111', 'operador@parquedemo.com.br', 'Olívia Operadora',
   '11999990001', 'admin_tenant', 'c0000000-0000-4000-8000-000000000001', false),
  ('b0000000-0000-4000-8000-000000000002', 'a0000000-0000-4000-8000-000000000002',
   '11111111-1111-4111-8111-111111111111', 'gerente@parquedemo.com.br', 'Gustavo Gerente',
   '11999990002', 'admin_tenant', 'c0000000-0000-4000-8000-000000000002', false),
  ('b0000000-0000-4000-8000-000000000003', 'a0000000-0000-4000-8000-000000000003',
   '11111111-1111-4111-8111-111111111111', 'semacesso@parquedemo.com.br', 'Sérgio Sem Acesso',
   null, 'admin_tenant', 'c0000000-0000-4000-8000-000000000003', false),
  ('b0000000-0000-4000-8000-000000000004', 'a0000000-0000-4000-8000-000000000004',
   '11111111-1111-4111-8111-111111111111', 'novasenha@parquedemo.com.br', 'Nina Nova Senha',
   null, 'admin_tenant', 'c0000000-0000-4000-8000-000000000001', true),
  ('b0000000-0000-4000-8000-000000000005', 'a0000000-0000-4000-8000-000000000005',
   null, 'master@velatto.com.br', 'Marta Master', null, 'admin_master', null, false),
  ('b0000000-0000-4000-8000-000000000007', 'a0000000-0000-4000-8000-000000000007',
   '22222222-2222-4222-8222-222222222222', 'operador@parquesuspenso.com.br', 'Otávio Operador',
   null, 'admin_tenant', 'c0000000-0000-4000-8000-000000000004', false);

insert into admin_profile_grupos (admin_profile_id, grupo_id) values
  ('b0000000-0000-4000-8000-000000000001', 'c0000000-0000-4000-8000-000000000001'),
  ('b0000000-0000-4000-8000-000000000002', 'c0000000-0000-4000-8000-000000000002'),
  ('b0000000-0000-4000-8000-000000000003', 'c0000000-0000-4000-8000-000000000003'),
  ('b0000000-0000-4000-8000-000000000004', 'c0000000-0000-4000-8000-000000000001'),
  ('b0000000-0000-4000-8000-000000000007', 'c0000000-0000-4000-8000-000000000004');

-- The customer login of the web shop: an auth user with a customer row and no staff profile.
insert into usuarios (id, tenant_id, user_id, role, nome, sobrenome, nome_completo, email, cpf,
                      whatsapp, data_nascimento, cep, rua, numero, bairro, cidade, estado) values
  ('e0000000-0000-4000-8000-000000000006', '11111111-1111-4111-8111-111111111111',
   'a0000000-0000-4000-8000-000000000006', 'cliente', 'Carlos', 'Cliente', 'Carlos Cliente',
   'cliente@parquedemo.com.br', '52998224725', '11988887777', '1990-05-17', '01001000',
   'Praça da Sé', '100', 'Sé', 'São Paulo', 'SP');

insert into whitelabel_config (tenant_id, ativo, nome_empresa, nome_curto, slogan, endereco_rua,
                               endereco_numero, endereco_bairro, endereco_cidade, endereco_estado,
                               endereco_cep, endereco_pais, cnpj, razao_social, telefone, whatsapp,
                               email, instagram_url, facebook_url, cor_primaria,
                               cor_primaria_light, cor_primaria_dark, cor_secundaria, cor_accent,
                               meta_title, meta_description, rotulo_adicional_singular,
                               rotulo_adicional_plural) values
  ('11111111-1111-4111-8111-111111111111', true, 'Parque Demo', 'PD', 'Diversão o dia inteiro',
   'Estrada do Parque', '1000', 'Zona Rural', 'Caldas Novas', 'GO', '75690000', 'Brasil',
   '11222333000181', 'Parque Demo Lazer Ltda', '6430001000', '64999990000',
   'contato@parquedemo.com.br', 'https://instagram.com/parquedemo',
   'https://facebook.com/parquedemo', '152 60% 36%', '152 60% 46%', '152 60% 26%',
   '152 60% 90%', '152 60% 95%', 'Parque Demo', 'Ingressos do Parque Demo',
   'Adicional', 'Adicionais');

select velatto.set_maintenance(false, '', 'Demo@2026');
