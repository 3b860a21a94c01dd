// The `lodging` snapshot of the core's stay forms (app/lodging/stay_forms.cpp).

export interface Occupancy {
  adultos: number;
  criancas: number;
  idades: number[];
}

export interface StayPrice {
  cartao: number;
  cartaoSemPromo: number | null;
  promo: boolean;
  pix: number | null;
  pixSemPromo?: number | null;
  pixRotulo?: string;
  detalhe?: string;
  rotulo?: string;
}

export interface RoomType {
  id: string;
  nome: string;
  imagem: string | null;
  capacidade: string;
  planos: { id: string; nome: string }[];
  planoId: string | null;
  planoRotulo: string;
  aberto: boolean;
  preco: StayPrice | null;
}

export type GuestKey =
  | 'nome'
  | 'cpf'
  | 'email'
  | 'telefone'
  | 'data_nascimento'
  | 'cep'
  | 'rua'
  | 'numero'
  | 'complemento'
  | 'bairro'
  | 'cidade'
  | 'estado';

export interface RoomPanel {
  acomodacaoId: string;
  nome: string;
  ocupacao: Occupancy;
  maxAdultos: number;
  maxCriancas: number;
  hospede: Record<GuestKey, string> & { cpfFormatado: string };
  observacoes: string;
  preco: StayPrice | null;
}

export interface CampingArea {
  id: string;
  nome: string;
  imagem: string | null;
  descricao: string;
  veiculo: boolean;
  energia: boolean;
  pet: boolean;
  total?: number;
  precoTexto?: string;
  podeAdicionar: boolean;
}

export interface CartLine {
  itemId: string;
  nome: string;
  detalhe: string;
  hospede?: string;
  cartao: number;
  pix: number | null;
}

export interface LodgingSnapshot {
  modalidade: 'hospedagem' | 'camping' | null;
  periodo?: {
    checkin: string | null;
    checkout: string | null;
    valido: boolean;
    noites: number;
    noitesTexto: string;
    bloqueado: boolean;
    nota: string | null;
  };
  hospedagem?: {
    busca: Occupancy;
    mensagem: string | null;
    tipos: RoomType[];
    painel: RoomPanel | Record<string, never>;
  };
  camping?: {
    busca: Occupancy;
    carregando: boolean;
    mensagem: string | null;
    areas: CampingArea[];
  };
  carrinho?: { titulo: string; itens: CartLine[] };
}
