// Input masks of the participant fields: what the operator sees while typing. The core keeps the
// digits (CPF) or the ISO day (birth date); these only format.

export function digitsOnly(text: string, max: number): string {
  return text.replace(/\D/g, '').slice(0, max);
}

/** 999.999.999-99, built up as digits arrive. */
export function maskCpf(text: string): string {
  const d = digitsOnly(text, 11);
  if (d.length <= 3) return d;
  if (d.length <= 6) return `${d.slice(0, 3)}.${d.slice(3)}`;
  if (d.length <= 9) return `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6)}`;
  return `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6, 9)}-${d.slice(9)}`;
}

/** (99) 9999-9999 with ten digits, (99) 99999-9999 with eleven. */
export function maskPhone(text: string): string {
  const d = digitsOnly(text, 11);
  if (d.length === 0) return '';
  if (d.length <= 2) return `(${d}`;
  if (d.length <= 7) return `(${d.slice(0, 2)}) ${d.slice(2)}`;
  const split = d.length === 11 ? 7 : 6;
  return `(${d.slice(0, 2)}) ${d.slice(2, split)}-${d.slice(split)}`;
}

/** 99.999.999-9. */
export function maskRg(text: string): string {
  const d = digitsOnly(text, 9);
  if (d.length <= 2) return d;
  if (d.length <= 5) return `${d.slice(0, 2)}.${d.slice(2)}`;
  if (d.length <= 8) return `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5)}`;
  return `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5, 8)}-${d.slice(8)}`;
}

/** 99999-999. */
export function maskCep(text: string): string {
  const d = digitsOnly(text, 8);
  return d.length > 5 ? `${d.slice(0, 5)}-${d.slice(5)}` : d;
}

/** dd/MM/yyyy as typed. */
export function maskDate(text: string): string {
  const d = digitsOnly(text, 8);
  if (d.length <= 2) return d;
  if (d.length <= 4) return `${d.slice(0, 2)}/${d.slice(2)}`;
  return `${d.slice(0, 2)}/${d.slice(2, 4)}/${d.slice(4)}`;
}

/** yyyy-MM-dd from a complete, real dd/MM/yyyy; null otherwise. */
export function dateToIso(text: string): string | null {
  const d = digitsOnly(text, 8);
  if (d.length !== 8) return null;
  const [day, month, year] = [Number(d.slice(0, 2)), Number(d.slice(2, 4)), Number(d.slice(4))];
  const date = new Date(Date.UTC(year, month - 1, day));
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return `${d.slice(4)}-${d.slice(2, 4)}-${d.slice(0, 2)}`;
}

/** dd/MM/yyyy from yyyy-MM-dd (empty for anything else). */
export function isoToDate(iso: string | null | undefined): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso ?? '');
  return m ? `${m[3]}/${m[2]}/${m[1]}` : '';
}

export interface TextMask {
  placeholder: string | null;
  format: (text: string) => string;
}

const keep = (text: string) => text;

/** The formatting and placeholder of a `texto` field's mask (null placeholder: the label). */
export function textMask(mask: unknown): TextMask {
  switch (mask) {
    case 'rg':
      return { placeholder: 'Ex: 12.345.678-9', format: maskRg };
    case 'telefone':
      return { placeholder: 'Ex: (11) 99999-9999', format: maskPhone };
    case 'cep':
      return { placeholder: 'Ex: 01310-100', format: maskCep };
    case 'numero':
      return { placeholder: 'Ex: 123456', format: (t) => digitsOnly(t, 20) };
    case 'email':
      return { placeholder: 'Ex: maria.silva@email.com', format: keep };
    case 'responsavel':
      return { placeholder: 'Ex: Maria da Silva', format: keep };
    case 'observacao':
      return { placeholder: 'Ex: Observações gerais', format: keep };
    default:
      return { placeholder: null, format: keep };
  }
}
