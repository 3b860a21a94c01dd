import { usePatchedSnapshot } from '../../../snapshot';
import type { AddonsSnapshot } from './types';

export const useAddons = () => usePatchedSnapshot<AddonsSnapshot>('addons');

/** The list name of the stand-alone add-ons in the core's commands. */
export const STANDALONE = 'avulsos';
