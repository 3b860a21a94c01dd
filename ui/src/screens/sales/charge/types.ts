// The view-models of the summary and charge panel (`charge`) and of the payment dialogs (`payment`).
import type { ReasonFieldView } from '../types';

export interface InstalmentOption {
  n: number;
  valorParcela: number;
  total: number;
  semJuros: boolean;
}

export interface MethodPromotion {
  nome: string | null;
  percentual: number;
  totalFinal: number;
  desconto: number;
}

export type CartRow =
  | { tipo: 'hospedagem'; itemId: string; nome: string; plano: string; hospedes: number; total: number }
  | { tipo: 'combo'; grupoId: string; nome: string; combos: number; total: number }
  | { tipo: 'linha'; itemId: string; nome: string; quantidade: number; unitario: number; total: number; lote: string | null };

export interface PaymentRow {
  id: string;
  forma: string;
  rotulo: string;
  valor: number;
  parcelas: number;
  pagador: string | null;
  codigo: string | null;
  status: 'aprovado' | 'pendente' | 'processando' | 'recusado';
  terminal: boolean;
  removivel: boolean;
  verificavel: boolean;
}

export interface PaymentsView {
  lista: PaymentRow[];
  pago: number;
  falta: number;
  aprovados: number;
  botoes: { terminal?: boolean; manual?: string };
}

export type ChargeDetails =
  | Record<string, never>
  | {
      modo: 'imediato';
      formas: { id: string; rotulo: string }[];
      forma: string;
      cortesia?: { motivo: ReasonFieldView; acimaLimite: boolean; limite: number };
      pagamentos?: PaymentsView;
    }
  | { modo: 'link'; validade: number; texto: string }
  | { modo: 'cotacao'; validade: number; texto: string };

export interface ChargeSnapshot {
  hospedagem: boolean;
  limpar: boolean;
  podeAlterar: boolean;
  itens: CartRow[];
  vazio?: string;
  contagem: number;
  pessoas: { completas: number; total: number } | null;
  subtotal: number;
  adicionais: number | null;
  caixaDesconto: boolean;
  promocaoHospedagem: boolean;
  desconsiderada: number | null;
  promocoes: number | null;
  removido: number | null;
  cupom: { codigo: string; valor: number } | null;
  manual: number | null;
  total: number;
  totaisHospedagem?: { subtotal: number; impostos: number; cartao: InstalmentOption[] | null; pix: number | null; temOpcoes: boolean };
  simulacao: {
    ingressos?: { valor: number; opcoes: InstalmentOption[] };
    adicionais?: { valor: number; opcoes: InstalmentOption[] };
    pedido: { pix: number; promocaoPix: MethodPromotion | null; promocaoCartao: MethodPromotion | null; cartao: InstalmentOption[] | null };
  } | null;
  detalhes: ChargeDetails;
  concluir: { mostrar: boolean; rotulo: string; habilitado: boolean; processando: boolean; nota: string | null };
}

export interface PaymentDialogView {
  modo: 'manual' | 'terminal';
  forma: string;
  titulo: string;
  descricao: string;
  total: number;
  pago: number;
  saldo: number;
  valorTexto: string;
  valor: number;
  excede: boolean;
  resta: number | null;
  divisoes: { n: number; valor: number }[];
  divisor: string;
  divisaoOutro: number | null;
  parcelas: number;
  opcoesParcelas: { n: number; valor: number }[];
  pedeCodigo: boolean;
  codigo: string;
  pagador: string;
  podeConfirmar: boolean;
  confirmar: string;
}

export interface PaymentSnapshot {
  tef: { configurado: boolean; provider: string; carregando: boolean; erro: string | null };
  cobrando: boolean;
  bloqueado: string | null;
  dialogo?: PaymentDialogView;
  escolhaTerminal?: { terminais: { posId: string | number; nome: string; pos: string; padrao: boolean; selecionado: boolean }[] };
  espera?: { estado: string; texto: string; descricao: string; emAndamento: boolean };
}
