// Display formats (pt-BR). Intl puts a non-breaking space after "R$"; the product uses a plain blank
// so the strings match the ones the core builds.
const currency = new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' });

export function formatMoney(reais: number): string {
  return currency.format(reais).replace(/\u00a0/g, ' ');
}
