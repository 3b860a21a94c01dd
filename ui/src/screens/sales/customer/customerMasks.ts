// What the customer fields show while typed; the core keeps the digits and sends back the same
// forms (a foreign WhatsApp is formatted by the core, by its country's plan).
import { digitsOnly } from '../masks';

export { maskCpf, maskDate } from '../masks';

/** The new-customer WhatsApp of a Brazilian customer: (99) 9 9999-9999. */
export function maskWhatsapp(text: string): string {
  const d = digitsOnly(text, 11);
  if (d.length <= 2) return d;
  if (d.length <= 7) return `(${d.slice(0, 2)}) ${d.slice(2)}`;
  return `(${d.slice(0, 2)}) ${d[2]} ${d.slice(3, 7)}-${d.slice(7)}`;
}

/** The completion dialog's phone: (99) 9999-9999 or (99) 99999-9999. */
export function maskCompletionPhone(text: string): string {
  const d = digitsOnly(text, 11);
  if (d.length <= 2) return d;
  if (d.length <= 6) return `(${d.slice(0, 2)}) ${d.slice(2)}`;
  if (d.length <= 10) return `(${d.slice(0, 2)}) ${d.slice(2, 6)}-${d.slice(6)}`;
  return `(${d.slice(0, 2)}) ${d.slice(2, 7)}-${d.slice(7)}`;
}

/** A CEP as typed: digits only, at most 8. */
export const maskCepDigits = (text: string) => digitsOnly(text, 8);

/** State: two upper-case letters. */
export const maskUf = (text: string) => text.toUpperCase().replace(/[^A-ZÀ-Ý]/g, '').slice(0, 2);

/** A foreign document: upper case, at most 20 characters. */
export const maskDocument = (text: string) => text.toUpperCase().slice(0, 20);

/** A phone of another country: digits and blanks while typed (the core formats it). */
export const maskForeignPhone = (text: string) => text.replace(/[^\d ]/g, '').slice(0, 24);
