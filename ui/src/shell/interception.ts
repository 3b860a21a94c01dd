// Keeps the program from turning into a general browser: outside links leave for the system
// browser, new windows never open, and browser shortcuts that reload, print or navigate are off.

export type ExternalOpener = (url: string) => void;

const cancelledKeys = new Set(['F3', 'F5', 'F7', 'BrowserBack', 'BrowserForward', 'BrowserRefresh']);
const cancelledCtrlLetters = new Set(['f', 'g', 'j', 'n', 'o', 'p', 'r', 's', 'u']);

export function isCancelledKey(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey'>): boolean {
  if (cancelledKeys.has(e.key)) return true;
  if (e.ctrlKey && e.key.length === 1 && cancelledCtrlLetters.has(e.key.toLowerCase())) return true;
  if (e.altKey && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) return true;
  return false;
}

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const editable = target.closest('input, textarea, [contenteditable=""], [contenteditable="true"]');
  if (!editable) return false;
  if (editable instanceof HTMLInputElement) {
    return !['button', 'submit', 'reset', 'checkbox', 'radio', 'range', 'color', 'file', 'image'].includes(
      editable.type,
    );
  }
  return true;
}

// Whether a click on this anchor must leave the program.
export function leavesTheProgram(anchor: HTMLAnchorElement, pageOrigin: string): boolean {
  const href = anchor.getAttribute('href');
  if (!href || anchor.hasAttribute('download')) return false;
  let url: URL;
  try {
    url = new URL(href, document.baseURI);
  } catch {
    return false;
  }
  if (url.protocol === 'blob:' || url.protocol === 'data:') return false;
  const target = anchor.getAttribute('target');
  return url.origin !== pageOrigin || (target !== null && target !== '');
}

export function installInterception(openExternal: ExternalOpener): void {
  window.open = ((url?: string | URL) => {
    const address = url === undefined ? '' : String(url);
    if (address !== '') openExternal(address);
    return null;
  }) as typeof window.open;

  document.addEventListener('click', (e) => {
    if (e.defaultPrevented) return;
    const anchor = (e.target as Element | null)?.closest?.('a[href]') as HTMLAnchorElement | null;
    if (!anchor || !leavesTheProgram(anchor, window.location.origin)) return;
    e.preventDefault();
    openExternal(anchor.href);
  });

  document.addEventListener('dragstart', (e) => {
    const target = e.target as Element | null;
    if (target instanceof HTMLImageElement || target?.closest?.('a')) e.preventDefault();
  });

  document.addEventListener('contextmenu', (e) => {
    if (!isEditable(e.target)) e.preventDefault();
  });

  document.addEventListener(
    'keydown',
    (e) => {
      if (isCancelledKey(e)) e.preventDefault();
    },
    true,
  );
}
