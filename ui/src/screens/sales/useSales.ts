import { call, CommandFailed } from '../../bridge';
import { showToast } from '../../components/Toaster';
import { usePatchedSnapshot, useSnapshot } from '../../snapshot';
import type { CatalogueSnapshot, ForcedSaleSnapshot, PostSaleSnapshot, SaleSnapshot } from './types';

export const useSale = () => usePatchedSnapshot<SaleSnapshot>('sale');
export const useCatalogue = () => usePatchedSnapshot<CatalogueSnapshot>('catalogue');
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

/** Same elements, by identity (unchanged snapshot parts keep theirs). */
export function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, i) => item === b[i]);
}

export const usePostSale = () => useSnapshot<PostSaleSnapshot>('postSale', 'postSale.snapshot');
