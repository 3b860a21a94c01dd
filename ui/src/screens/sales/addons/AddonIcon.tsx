import type { AddonIconName } from './types';

// Line icons for add-ons without a picture, one per kind.
const paths: Record<AddonIconName, string> = {
  // fork and knife
  alimentacao: 'M7 2v9 M4 2v5a3 3 0 0 0 6 0V2 M7 11v11 M17 2c-2 0-3 3-3 6s1 4 3 4v10',
  // car
  infraestrutura: 'M5 17h14 M3 13l2-6h14l2 6v4h-2 M5 17H3v-4 M7 17a2 2 0 1 0 0.01 0 M17 17a2 2 0 1 0 0.01 0 M3 13h18',
  // flame
  experiencia: 'M12 22c4 0 7-3 7-7 0-4-3-6-4-10-2 2-3 4-3 6-1-1-2-2-2-4-3 3-5 5-5 8 0 4 3 7 7 7z',
  // umbrella
  conveniencia: 'M12 2v2 M2 12a10 10 0 0 1 20 0z M12 12v7a2 2 0 0 0 4 0',
  // package
  pacotes: 'M3 7l9-4 9 4-9 4-9-4z M3 7v10l9 4 9-4V7 M12 11v10',
};

export function AddonIcon({ name, size = 28 }: { name: AddonIconName; size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
      <path d={paths[name] ?? paths.pacotes} />
    </svg>
  );
}
