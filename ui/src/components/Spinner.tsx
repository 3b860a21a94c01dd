import { useEffect, useState } from 'preact/hooks';

interface SpinnerProps {
  label?: string;
  size?: number;
  /** Delay before showing, so quick loads never flash. */
  delayMs?: number;
}

export function Spinner({ label = 'Carregando', size = 20, delayMs = 150 }: SpinnerProps) {
  const [visible, setVisible] = useState(delayMs === 0);
  useEffect(() => {
    if (delayMs === 0) return;
    const timer = setTimeout(() => setVisible(true), delayMs);
    return () => clearTimeout(timer);
  }, [delayMs]);
  if (!visible) return null;
  return (
    <span class="spinner" role="progressbar" aria-label={label} style={{ width: size, height: size }} />
  );
}

export function FullScreenSpinner() {
  return (
    <div class="full-screen-center">
      <Spinner size={36} />
    </div>
  );
}
