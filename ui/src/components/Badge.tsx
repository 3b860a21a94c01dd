import type { ComponentChildren } from 'preact';

export function Badge({ tone = 'neutral', children }: { tone?: 'neutral' | 'warning' | 'destructive' | 'success'; children: ComponentChildren }) {
  return <span class={`badge badge-${tone}`}>{children}</span>;
}
