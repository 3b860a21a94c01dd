import { Component, type ComponentChildren } from 'preact';
import { call } from '../bridge';
import { Button } from './Button';

interface Props {
  area: string;
  children?: ComponentChildren;
}

/**
 * A part of the page that failed to render is reported (area, error and component stack) and
 * replaced by a notice; the sale itself lives in the core and survives a reload.
 */
export class ErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  componentDidCatch(error: unknown, info: { componentStack?: string }) {
    const e = error instanceof Error ? error : new Error(String(error));
    call('log.renderFailure', {
      area: this.props.area,
      error: { name: e.name, message: e.message, stack: e.stack ?? '' },
      componentStack: info?.componentStack ?? '',
    }).catch(() => {});
    this.setState({ failed: true });
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <section class="card render-failure" role="alert">
        <h2 class="card-title">Algo deu errado nesta tela.</h2>
        <p class="card-text">O problema foi registrado. Os dados da venda continuam guardados: recarregue a tela para continuar.</p>
        <Button onClick={() => window.location.reload()}>Recarregar</Button>
      </section>
    );
  }
}

/** Errors and rejections nobody caught are reported as the reporting service's browser integrations would. */
export function reportUncaughtErrors(): void {
  const send = (tipo: 'onerror' | 'onunhandledrejection', reason: unknown) => {
    const e = reason instanceof Error ? reason : new Error(typeof reason === 'string' ? reason : JSON.stringify(reason ?? null));
    call('log.pageError', { tipo, error: { name: e.name, message: e.message, stack: e.stack ?? '' } }).catch(() => {});
  };
  window.addEventListener('error', (event) => send('onerror', event.error ?? event.message));
  window.addEventListener('unhandledrejection', (event) => send('onunhandledrejection', event.reason));
}
