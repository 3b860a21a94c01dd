-- The ticket voucher of "Parque Demo": instruction lines for every ticket type on sale (the boat
-- ride repeats one of the passport's, which a voucher prints once), and the park's logo, a public
-- storage object of the gateway (branding/parque-demo/logo.png, 480 x 160 pixels).

update tipos_ingresso set voucher_instrucoes =
  array['Apresente o QR Code na catraca.', 'Colete salva-vidas obrigatório durante o passeio.']
 where id = 'd2000000-0000-4000-8000-000000000003';
update tipos_ingresso set voucher_instrucoes =
  array['Crianças devem estar acompanhadas de um responsável.', '  ']
 where id = 'd2000000-0000-4000-8000-000000000004';

-- The logo's address carries the port the gateway listens on: `serve --seed demo` calls this with
-- its own address at every start. A logo the operator set elsewhere is left alone.
create function devtools.set_demo_address(p_base text) returns void
language sql as $$
  update whitelabel_config
     set logo_url = p_base || '/storage/v1/object/public/branding/parque-demo/logo.png'
   where tenant_id = '11111111-1111-4111-8111-111111111111'
     and (logo_url is null
          or logo_url like '%/storage/v1/object/public/branding/parque-demo/logo.png');
$$;
