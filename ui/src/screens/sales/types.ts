// The view-models the core publishes for the sales screen (`sale`, `catalogue`, `forcedSale`).

export type StepState = 'concluida' | 'ativa' | 'pendente';

export interface FormField {
  id: string;
  tipo: 'nome' | 'data' | 'cpf' | 'texto' | 'radio' | string;
  label: string;
  obrigatorio: boolean;
  ordem: number;
  opcoes?: unknown;
  mascara?: unknown;
}

export interface ComboMarker {
  grupoId: string;
  comboId: string;
  comboNome: string;
  comboItemId: string;
  modoQrcode: 'por_pessoa' | 'unico';
  quantidadeCombos: number;
}

export interface TicketLine {
  itemId: string;
  tipoIngressoId: string;
  tipoIngressoNome: string;
  loteId: string | null;
  loteNome: string | null;
  data: string | null;
  quantidade: number;
  precoUnitario: number;
  precoTotal: number;
  precoOriginal?: number;
  cpfOpcionalIdadeMax: number | null;
  modoColetaParticipantes: 'obrigatorio' | 'opcional' | 'pos_pagamento';
  combo?: ComboMarker;
}

export interface Participant {
  itemId: string;
  index: number;
  nome: string;
  cpf: string | null;
  dataNascimento: string | null;
  camposAdicionais?: Record<string, string>;
}

export interface PersonView {
  itemId: string;
  index: number;
  holder: boolean;
  complete: boolean;
  required: string[];
  cpfExempt: boolean;
}

export interface SaleSnapshot {
  rascunho: {
    cliente: Record<string, unknown> | null;
    tipoProduto: '' | 'ingressos' | 'hospedagem' | null;
    itens: TicketLine[];
    pessoas: Participant[];
    adicionaisAvulsos?: unknown[];
    hospedagem: { checkin: string | null; checkout: string | null; itens: unknown[]; modalidade?: 'hospedagem' | 'camping' };
    modo: 'imediato' | 'link' | 'cotacao' | null;
  };
  formaBalcao?: string;
  selectedDay: string | null;
  totals: { subtotal: number; totalDue: number; totalDiscount: number };
  steps: { id: string; label: string; number: number; state: StepState }[];
  participants: {
    complete: number;
    total: number;
    notice: string | null;
    lines: { itemId: string; fields: FormField[] }[];
    people: PersonView[];
  };
  allowed: {
    overridePrice: boolean;
    chargingModes: { imediato: boolean; link: boolean; cotacao: boolean };
    finalizeBlockedByPermissions: boolean;
    clearCart: boolean;
    removeItems: boolean;
  };
  kinds: { hospedagem: boolean; camping: boolean };
  customer: { nome: string; email: string; cpf: string | null } | null;
  buscaCliente?: string;
  finalizing: boolean;
  postSale: boolean;
  dirty: boolean;
  leaveGuard: boolean;
}

export interface CalendarCell {
  data: string;
  dia: number;
  estado: 'passado' | 'indisponivel' | 'disponivel';
  hoje: boolean;
  selecionado: boolean;
  preco: string | null;
}

export interface LotView {
  id: string;
  nome: string | null;
  descricao: string | null;
  preco: number;
  precoTexto: string;
  quantidade: number;
  maximo: number;
  podeDiminuir: boolean;
  podeAumentar: boolean;
}

export interface TicketView {
  id: string;
  nome: string;
  descricao: string;
  imagemUrl: string | null;
  data: string;
  estoque: number;
  estoqueTexto: string;
  horario: string | null;
  precoTexto: string;
  encerrado: boolean;
  aberto: boolean;
  lotes: LotView[];
  selecionados: number;
  resumo: string;
  podeAdicionar: boolean;
}

export interface CatalogueSnapshot {
  ativo: boolean;
  hoje: string;
  loadingCalendario: boolean;
  mes: { chave: string; titulo: string; anterior: string; seguinte: string; brancos: number; dias: CalendarCell[] };
  dataSelecionada: string | null;
  dataTitulo: string | null;
  loadingIngressos: boolean;
  vazio: string | null;
  falhou: boolean;
  ingressos: TicketView[];
}

export interface ReasonFieldView {
  loading: boolean;
  modo: 'aberto' | 'catalogo';
  minCaracteres: number;
  opcoes: { id: string; nome: string }[];
  escolha: string | null;
  texto: string;
  digitando: boolean;
  valor: string;
  valido: boolean;
  contador: { texto: string; curto: boolean } | null;
}

export interface ForcedSaleSnapshot {
  aberto: boolean;
  id?: string;
  titulo?: string;
  nome?: string | null;
  texto?: string;
  rotulo?: string;
  placeholder?: string;
  linhas?: number;
  ajuda?: string;
  cancelar?: string;
  confirmar?: string;
  estoque?: { titulo: string; texto: string };
  encerramento?: { titulo: string; texto: string };
  motivo?: ReasonFieldView;
}

/**
 * What the page shows after a sale, link or quote was made (`postSale`); null while the sales
 * screen itself shows. Every text is the core's: the page only lays it out.
 */
export interface PostSaleView {
  modo: 'imediato' | 'cortesia' | 'link' | 'cotacao';
  pedidoId: string;
  lodging: boolean;
  voltar: { rotulo: string; rotuloCurto: string; caminho: string };
  cabecalho: {
    kicker: string;
    titulo: string;
    cliente: string;
    /** Absent for quotes. */
    pagamento: string | null;
    prefixoTotal: string;
    total: string;
  };
  botoes: {
    comprovante: null | { rotulo: string; habilitado: boolean; gerando: boolean };
    checkin: null | { rotulo: string };
    checkinFeito: boolean;
    verPedido: { rotulo: string; caminho: string };
    novaVenda: { rotulo: string };
  };
  link: null | { titulo: string; texto: string; url: string; validade?: string | null };
  dados: { titulo: string; linhas: { rotulo: string; valor: string; destaque: boolean }[] };
  ingressos: null | {
    titulo: string;
    texto: string;
    itens: { nome: string; dia: string; pessoas: { nome: string; codigo: string }[] }[];
    /** Shown instead of the list while the codes do not exist yet. */
    aguardando: null | { titulo: string; texto: string };
    /** Shown instead of the list when the codes exist but there is nothing to list. */
    semItensTexto: string | null;
  };
  checkinDialogo: null | { titulo: string; texto: string; cancelar: string; confirmar: string; executando: boolean };
}

export type PostSaleSnapshot = PostSaleView | null;
