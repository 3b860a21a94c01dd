import { usePatchedSnapshot } from '../../../snapshot';
import type { LodgingSnapshot } from './types';

export const useLodging = () => usePatchedSnapshot<LodgingSnapshot>('lodging');
