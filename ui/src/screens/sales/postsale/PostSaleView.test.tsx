// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Toaster } from '../../../components/Toaster';
import { keepTenant } from '../../../shell/tenantLink';
import { SalesScreen } from '../SalesScreen';
import { Shortcuts } from '../Shortcuts';
import type { PostSaleView as View } from '../types';
import { PostSaleView } from './PostSaleView';
import { accessibleName, installHost, removeHost, settle, text } from '../../../testing/fakeHost';

let root: HTMLElement;
beforeEach(() => {
  root = document.createElement('div');
  document.body.appendChild(root);
  window.history.replaceState(null, '', '/painel/vendas');
});
afterEach(() => {
  render(null, root);
  root.remove();
  removeHost();
});

async function show(view: View, extra: preact.ComponentChildren = null) {
  await act(async () => {
    render(
      <>
        <PostSaleView view={view} />
        {extra}
      </>,
      root,
    );
  });
  await settle();
}

function control(name: string): HTMLElement {
  const found = Array.from(root.querySelectorAll<HTMLElement>('button, a')).find((el) => accessibleName(el) === name);
  if (!found) throw new Error(`no control "${name}"`);
  return found;
}

async function press(el: HTMLElement) {
  await act(async () => {
    el.click();
  });
  await settle();
}

async function key(name: string, target: EventTarget = document) {
  await act(async () => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));
  });
  await settle();
}

// An immediate counter sale of two people for today, everything issued.
function counterSale(): View {
  return {
    modo: 'imediato',
    pedidoId: 'p-81',
    lodging: false,
    voltar: { rotulo: 'Voltar ao Painel', rotuloCurto: 'Voltar', caminho: '/painel' },
    cabecalho: { kicker: 'Cobrança no balcão', titulo: 'Pedido #81', cliente: 'Maria Souza', pagamento: 'Dinheiro', prefixoTotal: '', total: 'R$ 150,00' },
    botoes: {
      comprovante: { rotulo: 'Baixar Comprovante', habilitado: true, gerando: false },
      checkin: { rotulo: 'Check-in de todos (2)' },
      checkinFeito: false,
      verPedido: { rotulo: 'Ver pedido', caminho: '/painel/pedidos/p-81' },
      novaVenda: { rotulo: 'Nova venda' },
    },
    link: null,
    dados: {
      titulo: 'Dados da venda',
      linhas: [
        { rotulo: 'Cliente', valor: 'Maria Souza', destaque: false },
        { rotulo: 'Forma de pagamento', valor: 'Dinheiro', destaque: false },
        { rotulo: 'Total', valor: 'R$ 150,00', destaque: true },
      ],
    },
    ingressos: {
      titulo: 'Ingressos (2)',
      texto: 'QR codes gerados para cada pessoa.',
      itens: [
        {
          nome: 'Passaporte Adulto',
          dia: '14/12/2026',
          pessoas: [
            { nome: 'Maria Souza', codigo: 'VLT-AAA1' },
            { nome: 'João da Silva', codigo: 'VLT-BBB2' },
          ],
        },
      ],
      aguardando: null,
      semItensTexto: null,
    },
    checkinDialogo: null,
  };
}

// A payment link: no codes yet, so no voucher and the waiting block.
function paymentLink(): View {
  const view = counterSale();
  return {
    ...view,
    modo: 'link',
    cabecalho: { ...view.cabecalho, kicker: 'Link de pagamento enviado', pagamento: 'Link de pagamento', total: 'R$ 80,00' },
    botoes: { ...view.botoes, comprovante: null, checkin: null },
    link: { titulo: 'Link de pagamento', texto: 'Envie este link para o cliente concluir o pagamento.', url: 'https://pagar.example/l/abc123', validade: 'Válido até 16/12/2026 às 10:00' },
    dados: {
      titulo: 'Dados da venda',
      linhas: [
        { rotulo: 'Total', valor: 'R$ 80,00', destaque: true },
        { rotulo: 'Status', valor: 'Aguardando pagamento', destaque: false },
      ],
    },
    ingressos: {
      titulo: 'Ingressos (2)',
      texto: 'Emitidos automaticamente após a confirmação do pagamento.',
      itens: [],
      aguardando: { titulo: 'Aguardando pagamento', texto: 'Os QR codes serão gerados automaticamente assim que o pagamento for confirmado.' },
      semItensTexto: null,
    },
  };
}

function quote(): View {
  const view = paymentLink();
  return {
    ...view,
    modo: 'cotacao',
    pedidoId: 'c-7',
    cabecalho: { kicker: 'Cotação gerada', titulo: 'Cotação #7', cliente: 'Maria Souza', pagamento: null, prefixoTotal: 'a partir de ', total: 'R$ 300,00' },
    botoes: { ...view.botoes, verPedido: { rotulo: 'Ver cotação', caminho: '/painel/cotacoes/c-7' } },
    link: { titulo: 'Link da cotação', texto: 'Envie ao cliente.', url: 'https://pagar.example/c/c-7' },
    dados: { titulo: 'Dados da venda', linhas: [{ rotulo: 'A partir de', valor: 'R$ 300,00', destaque: true }] },
    ingressos: null,
  };
}

const actions = () => Array.from(root.querySelectorAll('.post-sale-actions > *')).map(accessibleName);

describe('the post-sale view lays out the snapshot', () => {
  it.each([
    {
      name: 'counter sale',
      view: counterSale(),
      summary: 'Maria Souza · Dinheiro · R$ 150,00',
      bold: 'R$ 150,00',
      actions: ['Baixar Comprovante', 'Check-in de todos (2)', 'Ver pedido', 'Nova venda'],
      link: null,
      highlighted: ['Total', 'R$ 150,00'],
    },
    {
      name: 'payment link',
      view: paymentLink(),
      summary: 'Maria Souza · Link de pagamento · R$ 80,00',
      bold: 'R$ 80,00',
      actions: ['Ver pedido', 'Nova venda'],
      link: 'https://pagar.example/l/abc123',
      highlighted: ['Total', 'R$ 80,00'],
    },
    {
      name: 'quote',
      view: quote(),
      summary: 'Maria Souza · a partir de R$ 300,00',
      bold: 'R$ 300,00',
      actions: ['Ver cotação', 'Nova venda'],
      link: 'https://pagar.example/c/c-7',
      highlighted: ['A partir de', 'R$ 300,00'],
    },
  ])('$name', async ({ view, summary, bold, actions: expected, link, highlighted }) => {
    installHost();
    await show(view);
    expect(accessibleName(root.querySelector('.post-sale-kicker')!)).toBe(view.cabecalho.kicker);
    expect(text(root.querySelector('h1'))).toBe(view.cabecalho.titulo);
    const line = root.querySelector('[data-testid="post-sale-resumo"]');
    expect(text(line)).toBe(summary);
    expect(text(line?.querySelector('strong'))).toBe(bold);
    expect(actions()).toEqual(expected);
    const field = root.querySelector<HTMLInputElement>('#post-sale-link');
    expect(field?.value ?? null).toBe(link);
    if (field) {
      expect(field.readOnly).toBe(true);
      expect(text(root.querySelector('label[for="post-sale-link"]'))).not.toBe('');
    }
    expect(Array.from(root.querySelectorAll('.post-sale-row.highlight')).map((row) => [text(row.querySelector('dt')), text(row.querySelector('dd'))])).toEqual([highlighted]);
  });

  it('lists every item with its people and codes once the codes exist', async () => {
    installHost();
    await show(counterSale());
    const item = root.querySelector('.post-sale-item');
    expect(text(item?.querySelector('h3'))).toBe('Passaporte Adulto · 14/12/2026');
    expect(Array.from(item!.querySelectorAll('.post-sale-people li')).map((li) => [text(li.querySelector('span')), text(li.querySelector('code'))])).toEqual([
      ['Maria Souza', 'VLT-AAA1'],
      ['João da Silva', 'VLT-BBB2'],
    ]);
    expect(root.querySelector('.post-sale-waiting')).toBeNull();
  });

  it('shows the waiting block instead of a list while the link is unpaid, and no ticket card for a quote', async () => {
    installHost();
    await show(paymentLink());
    const waiting = root.querySelector('.post-sale-waiting');
    expect(text(waiting)).toContain('Aguardando pagamento');
    expect(text(waiting)).toContain('Os QR codes serão gerados automaticamente');
    expect(root.querySelector('.post-sale-people')).toBeNull();

    await show(quote());
    expect(root.textContent).not.toContain('Ingressos (');
  });

  it('shows the no-items text in place of an empty list', async () => {
    installHost();
    const view = counterSale();
    view.ingressos = { ...view.ingressos!, itens: [], semItensTexto: 'Os ingressos serão emitidos quando o pagamento do link for confirmado.' };
    await show(view);
    expect(root.querySelector('.post-sale-items')).toBeNull();
    expect(text(root.querySelector('.post-sale-card:last-child'))).toContain('Os ingressos serão emitidos quando o pagamento do link for confirmado.');
  });

  it.each([
    { state: 'no voucher items', comprovante: { rotulo: 'Baixar Comprovante', habilitado: false, gerando: false }, busy: false },
    { state: 'being made', comprovante: { rotulo: 'Baixar Comprovante', habilitado: true, gerando: true }, busy: true },
  ])('the voucher button is disabled while $state', async ({ comprovante, busy }) => {
    const host = installHost();
    const view = counterSale();
    view.botoes.comprovante = comprovante;
    await show(view);
    const button = control('Baixar Comprovante') as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.getAttribute('aria-busy')).toBe(busy ? 'true' : null);
    await press(button);
    expect(host.sent('postSale.voucher')).toEqual([]);
  });

  it('sends the actions of the buttons', async () => {
    const host = installHost({ 'postSale.voucher': {}, 'postSale.checkinAsk': {}, 'postSale.newSale': {} });
    await show(counterSale());
    await press(control('Baixar Comprovante'));
    await press(control('Check-in de todos (2)'));
    await press(control('Nova venda'));
    expect(host.calls.map((c) => c.command)).toEqual(['postSale.voucher', 'postSale.checkinAsk', 'postSale.newSale']);
  });

  it('replaces the check-in button with the mark once the check-in was made', async () => {
    installHost();
    const view = counterSale();
    view.botoes = { ...view.botoes, checkin: null, checkinFeito: true };
    await show(view);
    expect(actions()).toEqual(['Baixar Comprovante', '✓ Check-in feito', 'Ver pedido', 'Nova venda']);
  });
});

describe('the check-in confirmation', () => {
  const asking = (executando: boolean): View => ({
    ...counterSale(),
    checkinDialogo: {
      titulo: 'Confirmar check-in de 2 pessoas?',
      texto: 'Todos os ingressos deste pedido serão marcados como usados.',
      cancelar: 'Cancelar',
      confirmar: executando ? 'Fazendo check-in...' : 'Sim, fazer check-in',
      executando,
    },
  });
  const dialog = () => root.querySelector('[role="dialog"]');
  const dialogButton = (label: string) => Array.from(dialog()!.querySelectorAll<HTMLButtonElement>('button')).find((b) => text(b) === label)!;

  it('shows the core texts and sends each answer', async () => {
    const answers = { 'postSale.checkinCancel': {}, 'postSale.checkinConfirm': {} };
    const host = installHost(answers);
    await show(asking(false));
    expect(dialog()?.getAttribute('aria-modal')).toBe('true');
    expect(text(dialog()?.querySelector('.dialog-title'))).toBe('Confirmar check-in de 2 pessoas?');
    expect(text(dialog())).toContain('Todos os ingressos deste pedido serão marcados como usados.');

    await press(dialogButton('Sim, fazer check-in'));
    await press(dialogButton('Cancelar'));
    await key('Escape');
    expect(host.calls.map((c) => c.command)).toEqual(['postSale.checkinConfirm', 'postSale.checkinCancel', 'postSale.checkinCancel']);
  });

  it('cannot be answered or dismissed while the check-in runs', async () => {
    const host = installHost({ 'postSale.checkinCancel': {}, 'postSale.checkinConfirm': {} });
    await show(asking(true));
    const cancel = dialogButton('Cancelar');
    const confirm = dialogButton('Fazendo check-in...');
    expect([cancel.disabled, confirm.disabled]).toEqual([true, true]);
    await press(cancel);
    await press(confirm);
    await key('Escape');
    const close = dialog()?.querySelector<HTMLButtonElement>('.dialog-close');
    if (close) await press(close);
    expect(host.calls).toEqual([]);
  });

  it('F9 does not leave the order while the dialog asks', async () => {
    const host = installHost({ 'postSale.newSale': {} });
    await show(asking(false), <Shortcuts />);
    await key('F9');
    expect(host.sent('postSale.newSale')).toEqual([]);
  });
});

describe('links inside the program keep the park being worked on', () => {
  it.each([
    ['/painel', '', '/painel'],
    ['/painel', '?tenant=parque-1', '/painel?tenant=parque-1'],
    ['/painel/pedidos/p-81', '?aba=2&tenant=parque-1', '/painel/pedidos/p-81?tenant=parque-1'],
    ['/painel/pedidos?aba=itens', '?tenant=parque-1', '/painel/pedidos?aba=itens&tenant=parque-1'],
    ['/painel#topo', '?tenant=a%20b%26c', '/painel?tenant=a%20b%26c#topo'],
    ['/painel', '?tenant=', '/painel'],
  ])('%s under "%s" → %s', (path, search, expected) => {
    expect(keepTenant(path, search)).toBe(expected);
  });

  it('the back link and "Ver pedido" carry the tenant on the address and when followed', async () => {
    window.history.replaceState(null, '', '/painel/vendas?tenant=parque-1');
    const host = installHost({ 'shell.navigate': { inside: false } });
    await show(counterSale());
    const back = control('Voltar ao Painel');
    const order = control('Ver pedido');
    expect([back.getAttribute('href'), order.getAttribute('href')]).toEqual(['/painel?tenant=parque-1', '/painel/pedidos/p-81?tenant=parque-1']);
    await press(back);
    await press(order);
    expect(host.sent('shell.navigate').map((a) => a.url)).toEqual(['/painel?tenant=parque-1', '/painel/pedidos/p-81?tenant=parque-1']);
  });
});

describe('the link card', () => {
  it.each([
    { outcome: 'copied', answer: { copiado: true }, toast: 'Link copiado', kind: 'success' },
    { outcome: 'refused by the host', answer: { copiado: false }, toast: 'Não foi possível copiar o link.', kind: 'error' },
  ])('"Copiar link" sends the address to the clipboard: $outcome', async ({ answer, toast, kind }) => {
    const host = installHost({ 'clipboard.writeText': answer });
    await show(paymentLink(), <Toaster />);
    await press(control('Copiar link'));
    expect(host.sent('clipboard.writeText')).toEqual([{ texto: 'https://pagar.example/l/abc123' }]);
    const toasts = Array.from(root.querySelectorAll('.toast'));
    expect(toasts.map((t) => [t.getAttribute('data-kind'), text(t)])).toEqual([[kind, toast]]);
  });

  it('"Abrir link" hands the address to the host opener', async () => {
    const host = installHost({ 'shell.openExternal': {} });
    await show(paymentLink());
    await press(control('Abrir link'));
    expect(host.sent('shell.openExternal')).toEqual([{ url: 'https://pagar.example/l/abc123' }]);
  });

  it('selects the whole address when the field takes the focus', async () => {
    installHost();
    await show(paymentLink());
    const field = root.querySelector<HTMLInputElement>('#post-sale-link')!;
    await act(async () => {
      field.focus();
    });
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, field.value.length]);
  });
});

describe('keyboard', () => {
  const noVoucherItems = () => {
    const view = counterSale();
    view.botoes.comprovante = { rotulo: 'Baixar Comprovante', habilitado: false, gerando: false };
    return view;
  };
  it.each([
    { name: 'counter sale', view: counterSale, label: 'Baixar Comprovante' },
    { name: 'counter sale without voucher items', view: noVoucherItems, label: 'Nova venda' },
    { name: 'payment link', view: paymentLink, label: 'Copiar link' },
    { name: 'quote', view: quote, label: 'Copiar link' },
  ])('the main action of a $name takes the focus: $label', async ({ view, label }) => {
    installHost();
    await show(view());
    expect(document.activeElement).toBe(control(label));
  });

  it('F9 starts a new sale', async () => {
    const host = installHost({ 'postSale.newSale': {} });
    await show(counterSale(), <Shortcuts />);
    // The layout engine of the test document draws nothing: let the shortcut see the button.
    const button = control('Nova venda');
    button.getClientRects = () => [{}] as unknown as DOMRectList;
    await key('F9');
    expect(host.sent('postSale.newSale')).toEqual([{}]);
  });

  it('the focus comes back to the main action when the dialog closes after the check-in', async () => {
    installHost();
    const view = counterSale();
    await show({ ...view, checkinDialogo: { titulo: 'Confirmar?', texto: '', cancelar: 'Cancelar', confirmar: 'Sim, fazer check-in', executando: false } });
    expect(root.querySelector('[role="dialog"]')?.contains(document.activeElement)).toBe(true);
    await show({ ...view, botoes: { ...view.botoes, checkin: null, checkinFeito: true } });
    expect(document.activeElement).toBe(control('Baixar Comprovante'));
  });
});

describe('the sales screen', () => {
  it('gives its place to the post-sale view while the core publishes one', async () => {
    const host = installHost({ 'postSale.snapshot': counterSale(), 'sale.open': {} });
    await act(async () => {
      render(<SalesScreen />, root);
    });
    await settle();
    expect(text(root.querySelector('h1'))).toBe('Pedido #81');

    await host.emit('postSale', null);
    expect(root.querySelector('.post-sale')).toBeNull();

    await host.emit('postSale', quote());
    expect(text(root.querySelector('h1'))).toBe('Cotação #7');
  });
});
