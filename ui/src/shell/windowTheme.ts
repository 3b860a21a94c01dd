// Keeps the window's native frame in the colours of the page's top frame: a hidden probe carries
// the sidebar background and the text colour of the current theme, and the host is told whenever
// what it would show changes.
import { call } from '../bridge';

export interface WindowThemeArgs {
  escuro: boolean;
  fundo: number[];
  texto: number[];
}

/** The first three runs of digits of a computed colour ("rgb(12, 34, 56)" → [12, 34, 56]). */
export function colourNumbers(text: string): number[] {
  return (text.match(/\d+/g) ?? []).slice(0, 3).map(Number);
}

/** What the frame would show; the host is called only when this changes. */
export function themeSignature(dark: boolean, background: string, colour: string): string {
  return [String(dark), background, colour].join('|');
}

export function installWindowThemeWatcher(
  send: (args: WindowThemeArgs) => Promise<unknown> = (args) => call('aplicar_tema_janela', { ...args }),
): void {
  const root = document.documentElement;
  const probe = document.createElement('div');
  probe.setAttribute('aria-hidden', 'true');
  probe.style.cssText =
    'position:absolute;width:0;height:0;overflow:hidden;visibility:hidden;pointer-events:none;' +
    'background-color:hsl(var(--sidebar-background));color:hsl(var(--foreground))';
  document.body.appendChild(probe);

  let last = '';
  const probeNow = () => {
    const style = getComputedStyle(probe);
    const dark = root.classList.contains('dark');
    const signature = themeSignature(dark, style.backgroundColor, style.color);
    if (signature === last) return;
    last = signature;
    // Not awaited; a refusal (such as a colour without three numbers) leaves the frame as it was.
    send({ escuro: dark, fundo: colourNumbers(style.backgroundColor), texto: colourNumbers(style.color) }).catch(
      () => {},
    );
  };
  probeNow();
  new MutationObserver(probeNow).observe(root, { attributes: true, attributeFilter: ['class'] });
}
