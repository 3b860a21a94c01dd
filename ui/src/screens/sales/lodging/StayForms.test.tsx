// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { accessibleName, installHost, removeHost, settle, text, type FakeHost } from '../../../testing/fakeHost';
import { LodgingCard } from './StayForms';
import type { LodgingSnapshot } from './types';

let root: HTMLElement;
let host: FakeHost;
beforeEach(() => {
  root = document.createElement('div');
  document.body.appendChild(root);
});
afterEach(() => {
  render(null, root);
  root.remove();
  removeHost();
});

const guest = { nome: 'Maria da Silva', cpf: '12345678909', cpfFormatado: '123.456.789-09', email: '', telefone: '', data_nascimento: '', cep: '', rua: '', numero: '', complemento: '', bairro: '', cidade: '', estado: '' };

function rooms(overrides: Partial<LodgingSnapshot> = {}): LodgingSnapshot {
  return {
    modalidade: 'hospedagem',
    periodo: { checkin: '2025-01-10', checkout: '2025-01-12', valido: true, noites: 2, noitesTexto: '2 noites', bloqueado: false, nota: null },
    hospedagem: {
      busca: { adultos: 2, criancas: 1, idades: [4] },
      mensagem: null,
      tipos: [
        {
          id: 'std',
          nome: 'Suíte',
          imagem: null,
          capacidade: 'Até 3 pessoas · Casal',
          planos: [{ id: 'flex', nome: 'Flexível' }],
          planoId: 'flex',
          planoRotulo: 'Flexível',
          aberto: true,
          preco: { cartao: 440, cartaoSemPromo: 480, promo: true, pix: 418, pixSemPromo: 456, pixRotulo: 'PIX (-5%)', detalhe: '2× · imposto incl. · 2 restantes' },
        },
        { id: 'cabana', nome: 'Cabana', imagem: null, capacidade: 'Até 2 pessoas', planos: [], planoId: null, planoRotulo: 'Plano padrão', aberto: false, preco: null },
      ],
      painel: { acomodacaoId: 'std', nome: 'Suíte', ocupacao: { adultos: 2, criancas: 0, idades: [] }, maxAdultos: 2, maxCriancas: 1, hospede: guest, observacoes: '', preco: null },
    },
    carrinho: { titulo: 'Reservas no carrinho (0)', itens: [] },
    ...overrides,
  };
}

async function show(snapshot: LodgingSnapshot, camping = false) {
  host = installHost({
    'snapshot.get': { seq: '1', full: snapshot },
    'lodging.confirmRoom': { adicionado: true },
    'lodging.setGuest': {},
    'lodging.removeItem': {},
    'camping.add': { adicionado: true },
  });
  await act(async () => {
    render(<LodgingCard number={3} camping={camping} />, root);
  });
  await settle();
}

const field = (label: string) => root.querySelector<HTMLInputElement>(`#${Array.from(root.querySelectorAll('label')).find((l) => l.textContent === label)?.htmlFor}`);
const button = (name: string) => Array.from(root.querySelectorAll<HTMLButtonElement>('button')).filter((b) => accessibleName(b) === name);

describe('room form', () => {
  it('shows the listed types with their prices and the open panel with its fields', async () => {
    await show(rooms());
    expect(text(root)).toContain('2 noites');
    expect(text(root)).toContain('Promo');
    expect(text(root)).toContain('R$ 440,00 cartão');
    expect(text(root)).toContain('R$ 418,00 PIX (-5%)');
    expect(text(root)).toContain('2× · imposto incl. · 2 restantes');
    expect(root.querySelectorAll('s').length).toBe(2);
    // The open type's button closes it; a type without a price cannot be opened.
    expect(button('Fechar')[0].getAttribute('aria-expanded')).toBe('true');
    expect(button('Adicionar')[0].disabled).toBe(true);
    expect(text(root)).toContain('Sem tarifa');
    // Every field of the panel has its label and placeholder.
    expect(field('Nome completo *')?.value).toBe('Maria da Silva');
    expect(field('CPF')?.value).toBe('123.456.789-09');
    expect(field('Rua / Logradouro')?.placeholder).toBe('Av. Brasil');
    expect(field('Estado (UF)')?.placeholder).toBe('SP');
    expect(field('Adultos')).not.toBeNull();
    expect(text(root)).toContain('Máx: 2');
    expect(text(root)).toContain('Dados do hóspede principal (pré-preenchidos com o cliente — edite se for outra pessoa)');
    expect(root.querySelector<HTMLInputElement>('[aria-label="Idade da criança 1"]')?.placeholder).toBe('#1');
  });

  it('sends what is typed and the confirmation, never a price', async () => {
    await show(rooms());
    const name = field('Nome completo *')!;
    await act(async () => {
      name.value = 'Ana';
      name.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(host.sent('lodging.setGuest')).toEqual([{ campos: { nome: 'Ana' } }]);
    await act(async () => {
      root.querySelector('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
    });
    expect(host.sent('lodging.confirmRoom')).toEqual([{}]);
  });

  it('locks the stay while lines are in the cart and lists them', async () => {
    const snapshot = rooms();
    snapshot.periodo = { ...snapshot.periodo!, bloqueado: true, nota: 'O período é compartilhado por todas as reservas do pedido. Para alterar, remova as reservas adicionadas.' };
    snapshot.carrinho = { titulo: 'Reservas no carrinho (1)', itens: [{ itemId: 'hosp-1-abcdef', nome: 'Suíte', detalhe: 'Flexível · 2 adulto(s)', hospede: 'Hóspede: Maria da Silva', cartao: 440, pix: 418 }] };
    await show(snapshot);
    expect(field('Check-in')?.disabled).toBe(true);
    expect(field('Check-out')?.disabled).toBe(true);
    expect(text(root)).toContain('Para alterar, remova as reservas adicionadas.');
    expect(text(root)).toContain('Reservas no carrinho (1)');
    expect(text(root)).toContain('Hóspede: Maria da Silva');
    await act(async () => button('Remover Suíte')[0].click());
    expect(host.sent('lodging.removeItem')).toEqual([{ itemId: 'hosp-1-abcdef' }]);
  });
});

describe('camping form', () => {
  it('offers "Adicionar" only where the core allows it', async () => {
    await show(
      {
        modalidade: 'camping',
        periodo: { checkin: '2025-01-10', checkout: '2025-01-12', valido: true, noites: 2, noitesTexto: '2 noite(s)', bloqueado: false, nota: null },
        camping: {
          busca: { adultos: 2, criancas: 0, idades: [] },
          carregando: false,
          mensagem: null,
          areas: [
            { id: 'bosque', nome: 'Camping Bosque', imagem: null, descricao: 'Até 12 pessoas · por pessoa', veiculo: false, energia: true, pet: false, total: 200, podeAdicionar: true },
            { id: 'vaga', nome: 'Vaga', imagem: null, descricao: 'Até 4 pessoas · por vaga', veiculo: true, energia: false, pet: false, precoTexto: 'Mín. 3 noites', podeAdicionar: false },
          ],
        },
        carrinho: { titulo: 'Reservas no carrinho (0)', itens: [] },
      },
      true,
    );
    expect(text(root)).toContain('Até 12 pessoas · por pessoa');
    expect(text(root)).toContain('Mín. 3 noites');
    expect(button('Adicionar Vaga')[0].disabled).toBe(true);
    await act(async () => button('Adicionar Camping Bosque')[0].click());
    expect(host.sent('camping.add')).toEqual([{ acomodacaoId: 'bosque' }]);
  });
});
