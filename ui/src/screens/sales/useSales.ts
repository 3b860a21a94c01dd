import { call, CommandFailed } from '../../bridge';
import { showToast } from '../../components/Toaster';
import { useSnapshot } from '../../snapshot';
import type { CatalogueSnapshot, ForcedSaleSnapshot, SaleSnapshot } from './types';

export const useSale = () => useSnapshot<SaleSnapshot>('sale', 'sale.snapshot');
export const useCatalogue = () => useSnapshot<CatalogueSnapshot>('catalogue', 'catalogue.snapshot');
export const useForcedSale = () => useSnapshot<ForcedSaleSnapshot>('forcedSale', 'forcedSale.snapshot');

/**
 * Sends an operator's action to the core. The core answers with new snapshots (and its own
 * notices); a refusal the core did not announce is shown here.
 */
export async function act<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T | undefined> {
  try {
    return await call<T>(command, args);
  } catch (e) {
    if (e instanceof CommandFailed && e.code !== 'sem_host') showToast({ kind: 'error', text: e.message });
    return undefined;
  }
}

/** Equality of two JSON values (snapshots are plain data). */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    return a.every((v, i) => sameJson(v, b[i]));
  }
  const ka = Object.keys(a);
  const kb = Object.keys(b as object);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => sameJson((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}
