-- Demo customers of Parque Demo: complete ones (ready for a payment link), incomplete ones (the
-- completion dialog asks for the rest), a foreign one with a passport, two names that differ only
-- by accents, and a partner who is not a customer. Parque Demo takes foreign customers.

update tenants set aceita_documento_estrangeiro = true
where id = '11111111-1111-4111-8111-111111111111';

insert into usuarios (id, tenant_id, role, nome, sobrenome, nome_completo, email, cpf,
                      tipo_documento, documento, pais, whatsapp, telefone, data_nascimento, cep,
                      rua, numero, complemento, bairro, cidade, estado, criado_via) values
  ('e0000000-0000-4000-8000-000000000101', '11111111-1111-4111-8111-111111111111', 'cliente',
   'João', 'da Silva', 'João da Silva', 'joao.silva@gmail.com', '12345678909', 'cpf', null, 'BR',
   '11987654321', '11987654321', '1985-03-10', '01001000', 'Praça da Sé', '10', 'Sala 2', 'Sé',
   'São Paulo', 'SP', 'demo'),
  ('e0000000-0000-4000-8000-000000000102', '11111111-1111-4111-8111-111111111111', 'cliente',
   'Joao', 'Pereira', 'Joao Pereira', 'joao.pereira@hotmail.com', '98765432100', 'cpf', null, 'BR',
   '21998765432', null, '1979-11-02', '20040002', 'Rua da Assembleia', '50', null, 'Centro',
   'Rio de Janeiro', 'RJ', 'demo'),
  ('e0000000-0000-4000-8000-000000000103', '11111111-1111-4111-8111-111111111111', 'cliente',
   'João', 'Pereira', 'João Pereira', 'joao.pereira@outlook.com', '11144477735', 'cpf', null, 'BR',
   '31991234567', null, '1990-07-21', '30130010', 'Praça Sete de Setembro', '7', null, 'Centro',
   'Belo Horizonte', 'MG', 'demo'),
  ('e0000000-0000-4000-8000-000000000104', '11111111-1111-4111-8111-111111111111', 'cliente',
   'Beatriz', 'Souza', 'Beatriz Souza', 'bia.souza@gmail.com', null, 'cpf', null, 'BR',
   null, null, null, null, null, null, null, null, null, null, 'demo'),
  ('e0000000-0000-4000-8000-000000000105', '11111111-1111-4111-8111-111111111111', 'cliente',
   'Marina', 'Costa', 'Marina Costa', 'marina.costa@yahoo.com.br', '39053344705', 'cpf', null,
   'BR', '41998877665', null, '1995-01-30', null, null, null, null, null, null, null, 'demo'),
  ('e0000000-0000-4000-8000-000000000106', '11111111-1111-4111-8111-111111111111', 'cliente',
   'Inês', 'Ferreira', 'Inês Ferreira', 'ines.ferreira@sapo.pt', null, 'passaporte', 'CB123456',
   'PT', '912345678', null, '1988-09-14', '1100-053', 'Rua Augusta', '100', null, 'Baixa',
   'Lisboa', null, 'demo'),
  ('e0000000-0000-4000-8000-000000000107', '11111111-1111-4111-8111-111111111111', 'afiliado',
   'Paula', 'Parceira', 'Paula Parceira', 'parceira@parquedemo.com.br', '71460238001', 'cpf', null,
   'BR', '64999991234', null, '1982-04-04', '75690000', 'Avenida Orcalino Santos', '300', null,
   'Centro', 'Caldas Novas', 'GO', 'demo');
