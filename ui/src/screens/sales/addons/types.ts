// The `addons` view-model the core publishes for the combo and add-on pickers. Every text and
// price comes ready from the core; the page only lays it out.

export interface ComboCardView {
  id: string;
  nome: string;
  destaque: boolean;
  composicao: string;
  ingressosTexto: string;
  brindes: string | null;
  quantidade: number;
  maximo: number;
  maximoTexto: string;
  podeDiminuir: boolean;
  podeAumentar: boolean;
  precoTexto: string;
  precoOriginalTexto: string | null;
  economiaTexto: string | null;
}

export interface AddonCategoryView {
  id: string;
  nome: string;
  quantidade: number;
  precoTexto: string;
  podeDiminuir: boolean;
  podeAumentar: boolean;
}

export type AddonIconName = 'alimentacao' | 'infraestrutura' | 'experiencia' | 'conveniencia' | 'pacotes';

export interface AddonCardView {
  id: string;
  nome: string;
  descricao: string | null;
  imagemUrl: string | null;
  icone: AddonIconName;
  obrigatorio: boolean;
  destaque: boolean;
  dica: string | null;
  esgotado: boolean;
  selo: string | null;
  escolhido: boolean;
  precoTexto: string | null;
  unidade: string | null;
  quantidade: number;
  maximo: number;
  categorias: AddonCategoryView[] | null;
  subtotalTexto: string | null;
  resumo: string | null;
  controle: 'stepper' | 'botao' | null;
  podeDiminuir: boolean;
  podeAumentar: boolean;
  botao: 'Adicionar' | 'Remover';
  botaoHabilitado: boolean;
  alternavel: boolean;
}

export interface TicketAddonsView {
  chave: string;
  tipoIngressoId: string;
  data: string;
  ingressoNome: string;
  dataTexto: string;
  carregando: boolean;
  adicionais: AddonCardView[];
  totalTexto: string | null;
}

export interface AddonsSnapshot {
  ativo: boolean;
  rotulos: { singular: string; plural: string };
  combos: { visivel: boolean; carregando: boolean; data: string | null; ofertas: ComboCardView[] };
  porIngresso: TicketAddonsView[];
  avulsos: { visivel: boolean; carregando: boolean; titulo: string; texto: string; adicionais: AddonCardView[] };
}
