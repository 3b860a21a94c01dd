import type { ComponentChildren, JSX } from 'preact';
import { Spinner } from './Spinner';

type Variant = 'primary' | 'secondary' | 'ghost' | 'destructive';

interface ButtonProps extends Omit<JSX.HTMLAttributes<HTMLButtonElement>, 'loading'> {
  variant?: Variant;
  loading?: boolean;
  disabled?: boolean;
  type?: 'button' | 'submit' | 'reset';
  children?: ComponentChildren;
}

export function Button({ variant = 'primary', loading = false, disabled, type = 'button', children, class: cls, ...rest }: ButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      class={`btn btn-${variant}${cls ? ` ${cls}` : ''}`}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
    >
      {loading && <Spinner size={14} delayMs={0} />}
      {children}
    </button>
  );
}
