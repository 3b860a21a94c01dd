// The icons of the promotion types, drawn inline like the kit's icons.
const paths: Record<string, string> = {
  tendencia: 'M3 17l6-6 4 4 8-8 M14 7h7v7',
  relogio: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18z M12 7v5l3 3',
  porcentagem: 'M19 5L5 19 M6.5 4a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5z M17.5 15a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5z',
  calendario: 'M3 5h18v16H3z M3 10h18 M8 3v4 M16 3v4',
  presente: 'M3 8h18v4H3z M5 12h14v9H5z M12 8v13 M12 8S10 3 7.5 4.5 8 8 12 8z M12 8s2-5 4.5-3.5S16 8 12 8z',
  pessoas: 'M17 21v-2a4 4 0 0 0-3-3.9 M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8z M1 21v-2a4 4 0 0 1 4-4h8a4 4 0 0 1 4 4 M16 3.1a4 4 0 0 1 0 7.8 M23 21v-2a4 4 0 0 0-3-3.9',
  cadeado: 'M5 11h14v10H5z M8 11V7a4 4 0 0 1 8 0v4',
  carteira: 'M3 6h16a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H3z M3 6l13-3v3 M16 13h2',
  etiqueta: 'M20.6 13.4L13.4 20.6a2 2 0 0 1-2.8 0L3 13V3h10l7.6 7.6a2 2 0 0 1 0 2.8z M7.5 7.5h.01',
  cama: 'M2 4v16 M2 8h18a2 2 0 0 1 2 2v10 M2 17h20 M6 8v9',
};

export function PromotionIcon({ name, size = 16 }: { name: string | null; size?: number }) {
  if (!name || !paths[name]) return null;
  return (
    <svg class="promo-icon" width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" data-icone={name}>
      <path d={paths[name]} />
    </svg>
  );
}
