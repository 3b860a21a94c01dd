import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { call } from '../../../bridge';
import { Button } from '../../../components/Button';
import { Dialog } from '../../../components/Dialog';
import { showToast } from '../../../components/Toaster';
import { openExternal, router } from '../../../shell/router';
import { keepTenant } from '../../../shell/tenantLink';
import type { PostSaleView as View } from '../types';
import { act } from '../useSales';
import './postsale.css';

/** A link to another screen of the program; the address keeps the park being worked on. */
function AppLink({ path, class: cls, label, children }: { path: string; class: string; label?: string; children: ComponentChildren }) {
  const href = keepTenant(path);
  return (
    <a
      href={href}
      class={cls}
      aria-label={label}
      onClick={(e) => {
        e.preventDefault();
        router.push(href);
      }}
    >
      {children}
    </a>
  );
}

function OpenIcon() {
  return (
    <svg width={18} height={18} viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
      <path d="M15 3h6v6 M10 14 21 3 M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6" />
    </svg>
  );
}

async function copyLink(url: string) {
  let copied = false;
  try {
    copied = (await call<{ copiado: boolean }>('clipboard.writeText', { texto: url })).copiado;
  } catch {
    copied = false;
  }
  showToast(copied ? { kind: 'success', text: 'Link copiado' } : { kind: 'error', text: 'Não foi possível copiar o link.' });
}

function LinkCard({ link, primary }: { link: NonNullable<View['link']>; primary: boolean }) {
  return (
    <section class="card post-sale-card" aria-labelledby="post-sale-link-titulo">
      <h2 class="card-title" id="post-sale-link-titulo">
        {link.titulo}
      </h2>
      <p class="card-text">{link.texto}</p>
      <div class="field">
        <label for="post-sale-link">Endereço do link</label>
        <div class="post-sale-link-row">
          <input id="post-sale-link" class="input tabular" type="text" readOnly value={link.url} onFocus={(e) => e.currentTarget.select()} />
          <Button variant={primary ? 'primary' : 'secondary'} data-autofocus={primary || undefined} onClick={() => copyLink(link.url)}>
            Copiar link
          </Button>
          <Button variant="secondary" class="icon-button post-sale-open" aria-label="Abrir link" title="Abrir link" onClick={() => openExternal(link.url)}>
            <OpenIcon />
          </Button>
        </div>
        {link.validade && <p class="field-hint">{link.validade}</p>}
      </div>
    </section>
  );
}

function SaleData({ dados }: { dados: View['dados'] }) {
  return (
    <section class="card post-sale-card" aria-labelledby="post-sale-dados-titulo">
      <h2 class="card-title" id="post-sale-dados-titulo">
        {dados.titulo}
      </h2>
      <dl class="post-sale-data">
        {dados.linhas.map((linha) => (
          <div key={linha.rotulo} class={linha.destaque ? 'post-sale-row highlight' : 'post-sale-row'}>
            <dt>{linha.rotulo}</dt>
            <dd class="tabular">{linha.valor}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

function Tickets({ ingressos }: { ingressos: NonNullable<View['ingressos']> }) {
  let body: ComponentChildren;
  if (ingressos.aguardando) {
    body = (
      <div class="notice notice-warning post-sale-waiting" role="status">
        <strong>{ingressos.aguardando.titulo}</strong>
        <p>{ingressos.aguardando.texto}</p>
      </div>
    );
  } else if (ingressos.semItensTexto !== null) {
    body = <p class="muted">{ingressos.semItensTexto}</p>;
  } else {
    body = (
      <ul class="post-sale-items">
        {ingressos.itens.map((item, i) => (
          <li key={i} class="post-sale-item">
            <h3 class="section-title">
              {item.nome}
              {item.dia && <span class="muted tabular"> · {item.dia}</span>}
            </h3>
            <ul class="post-sale-people">
              {item.pessoas.map((pessoa, j) => (
                <li key={j}>
                  <span>{pessoa.nome}</span>
                  <code class="tabular">{pessoa.codigo}</code>
                </li>
              ))}
            </ul>
          </li>
        ))}
      </ul>
    );
  }
  return (
    <section class="card post-sale-card" aria-labelledby="post-sale-ingressos-titulo">
      <h2 class="card-title" id="post-sale-ingressos-titulo">
        {ingressos.titulo}
      </h2>
      <p class="card-text">{ingressos.texto}</p>
      {body}
    </section>
  );
}

function CheckinDialog({ dialog }: { dialog: View['checkinDialogo'] }) {
  const busy = !!dialog?.executando;
  // While the check-in runs nothing closes the dialog: the core closes it when done.
  const cancel = () => {
    if (!busy) act('postSale.checkinCancel');
  };
  return (
    <Dialog
      open={!!dialog}
      title={dialog?.titulo ?? ''}
      description={dialog?.texto}
      onClose={cancel}
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={cancel}>
            {dialog?.cancelar}
          </Button>
          <Button variant="primary" disabled={busy} loading={busy} onClick={() => act('postSale.checkinConfirm')}>
            {dialog?.confirmar}
          </Button>
        </>
      }
    />
  );
}

/** The order just made: what was sold, the link to send, the vouchers and the next sale. */
export function PostSaleView({ view }: { view: View }) {
  const root = useRef<HTMLDivElement>(null);
  const { cabecalho, botoes } = view;
  const comprovante = botoes.comprovante;
  const voucherFirst = !!comprovante && comprovante.habilitado && !comprovante.gerando;
  const linkFirst = !voucherFirst && !!view.link;
  const dialogOpen = !!view.checkinDialogo;

  // The operator goes on from the keyboard: the main action takes the focus when the view shows,
  // and again when a closed dialog leaves it nowhere (its button may have gone meanwhile).
  useEffect(() => {
    if (dialogOpen) return;
    const active = document.activeElement;
    if (active && active !== document.body && root.current?.contains(active)) return;
    root.current?.querySelector<HTMLElement>('[data-autofocus]:not([disabled])')?.focus();
  }, [view.pedidoId, dialogOpen]);

  return (
    <div class={`post-sale${view.lodging ? ' post-sale-lodging' : ''}`} ref={root} data-modo={view.modo}>
      <AppLink path={view.voltar.caminho} class="post-sale-back" label={view.voltar.rotulo}>
        <span aria-hidden="true">← </span>
        <span class="post-sale-back-long">{view.voltar.rotulo}</span>
        <span class="post-sale-back-short">{view.voltar.rotuloCurto}</span>
      </AppLink>

      <header class="post-sale-header">
        <p class="post-sale-kicker">
          <span class="post-sale-kicker-mark" aria-hidden="true">
            ✓
          </span>
          {cabecalho.kicker}
        </p>
        <h1 class="post-sale-title">{cabecalho.titulo}</h1>
        <p class="post-sale-summary" data-testid="post-sale-resumo">
          {cabecalho.cliente}
          {cabecalho.pagamento !== null && ` · ${cabecalho.pagamento}`}
          {' · '}
          {cabecalho.prefixoTotal}
          <strong class="tabular">{cabecalho.total}</strong>
        </p>
      </header>

      <div class="post-sale-actions">
        {comprovante && (
          <Button variant="primary" disabled={!comprovante.habilitado} loading={comprovante.gerando} data-autofocus={voucherFirst || undefined} onClick={() => act('postSale.voucher')}>
            {comprovante.rotulo}
          </Button>
        )}
        {botoes.checkin && (
          <Button variant="secondary" onClick={() => act('postSale.checkinAsk')}>
            {botoes.checkin.rotulo}
          </Button>
        )}
        {botoes.checkinFeito && (
          <span class="badge badge-success post-sale-done">
            ✓ Check-in feito
          </span>
        )}
        <AppLink path={botoes.verPedido.caminho} class="btn btn-secondary">
          {botoes.verPedido.rotulo}
        </AppLink>
        <Button
          variant={comprovante ? 'secondary' : 'primary'}
          data-shortcut="nova-venda"
          data-autofocus={(!voucherFirst && !linkFirst) || undefined}
          title="Nova venda (F9)"
          onClick={() => act('postSale.newSale')}
        >
          {botoes.novaVenda.rotulo}
          <kbd class="post-sale-key" aria-hidden="true">
            F9
          </kbd>
        </Button>
      </div>

      {view.link && <LinkCard link={view.link} primary={linkFirst} />}
      <div class="post-sale-columns">
        <SaleData dados={view.dados} />
        {view.ingressos && <Tickets ingressos={view.ingressos} />}
      </div>

      <CheckinDialog dialog={view.checkinDialogo} />
    </div>
  );
}
