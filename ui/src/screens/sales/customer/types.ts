// The `customer` snapshot the core publishes: search, new-customer dialog, completion dialog.

export interface CustomerEntry {
  id: string;
  nome: string;
  email: string;
  cpf: string | null;
  papel?: string | null;
}

export interface EmailFieldView {
  texto: string;
  erro: string | null;
  sugestao: string | null;
  confirmar: boolean;
  confirmacao: string;
  confirmacaoErro: string | null;
  aviso: string | null;
  valido: boolean;
}

export interface NewCustomerView {
  aberto: boolean;
  criando?: boolean;
  podeCriar?: boolean;
  estrangeiroPermitido?: boolean;
  estrangeiro?: boolean;
  brasileiro?: boolean;
  tipoDocumento?: 'cpf' | 'passaporte' | 'doc_estrangeiro';
  documentoRotulo?: string;
  campos?: Record<string, string>;
  email?: EmailFieldView;
  erro?: { campo: string; mensagem: string } | null;
  duplicados?: CustomerEntry[];
  buscandoDuplicados?: boolean;
  buscandoCep?: boolean;
}

export interface CompletionView {
  aberto: boolean;
  salvando?: boolean;
  podeSalvar?: boolean;
  nome?: string;
  quantidade?: number;
  faltando?: string;
  itens?: string;
  mostrar?: string[];
  endereco?: boolean;
  brasileiro?: boolean;
  campos?: Record<string, string>;
  email?: EmailFieldView;
  buscandoCep?: boolean;
}

export interface CustomerSnapshot {
  busca: { buscando: boolean; resultados: CustomerEntry[]; vazio: string | null };
  novo: NewCustomerView;
  completar: CompletionView;
  senhaTemporaria: { texto: string } | null;
}

export interface CountryView {
  code: string;
  nome: string;
  ddi: number;
}
