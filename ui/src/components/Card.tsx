import type { ComponentChildren } from 'preact';

interface CardProps {
  title?: string;
  text?: ComponentChildren;
  children?: ComponentChildren;
  class?: string;
}

export function Card({ title, text, children, class: cls }: CardProps) {
  return (
    <section class={`card${cls ? ` ${cls}` : ''}`}>
      {title && <h2 class="card-title">{title}</h2>}
      {text && <p class="card-text">{text}</p>}
      {children}
    </section>
  );
}
