// The `discounts` snapshot (app/sales/promotions/discount_snapshot.h): every figure and text comes
// from the core.

export interface AppliedEntry {
  id: string;
  nome: string;
  tipo: string;
  icone: string | null;
  detalhes: string | null;
  valor: number;
  valorTexto: string;
  percentualTexto: string | null;
}

export interface GiftEntry {
  quantidadeTexto: string;
  nome: string;
  loteNome: string | null;
  retorno: boolean;
  complemento: string | null;
  selo: 'RETORNO' | 'GRATIS';
  economiaTexto: string;
  valorTexto: string;
}

export interface AvailablePromotion {
  id: string;
  nome: string;
  icone: string;
  rotulo: string;
  valePara: string;
}

export interface ListedCoupon {
  id: string;
  codigo: string;
  descricao: string;
  nome: string | null;
  aplicado: boolean;
}

export interface WarningText {
  html: boolean;
  texto: string;
}

export interface DiscountSnapshot {
  carregando: { promocoes: boolean; cupons: boolean };
  abas: { aplicadas: number; disponiveis: number; cupons: number; manual: boolean };
  aplicadas: { itens: AppliedEntry[]; brindes: GiftEntry[]; totalTexto: string } | null;
  disponiveis: AvailablePromotion[];
  cupons: ListedCoupon[];
  cupomAplicado: { codigo: string; titulo: string; descricao: string; aviso: WarningText | null } | null;
  validando: string | null;
  manual: {
    valor: number;
    maximo: number;
    limiteTexto: string;
    automatico: { pergunta: string; antes: string; valorTexto: string; depois: string; modo: 'somar' | 'substituir' } | null;
  };
  caixa: { botao: string; manualTexto: string | null; vazio: boolean };
}
