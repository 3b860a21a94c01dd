import { useEffect, useState } from 'preact/hooks';
import { call } from '../bridge';

// The page keeps the history; the core decides which addresses stay inside the program and opens
// everything else on the web panel.

const listeners = new Set<() => void>();
const notify = () => listeners.forEach((listener) => listener());
window.addEventListener('popstate', notify);

interface NavigationAnswer {
  inside: boolean;
  path?: string;
}

async function go(url: string, replace: boolean) {
  const answer = await call<NavigationAnswer>('shell.navigate', { url, currentUrl: window.location.href });
  if (!answer.inside || !answer.path) return;
  if (replace) window.history.replaceState(null, '', answer.path);
  else window.history.pushState(null, '', answer.path);
  notify();
}

export const router = {
  push: (url: string) => go(url, false),
  replace: (url: string) => go(url, true),
  back: () => window.history.back(),
  forward: () => window.history.forward(),
};

export function openExternal(url: string) {
  call('shell.openExternal', { url }).catch(() => {});
}

/** The page's address after the origin: the path and its query (the core reads `tenant` there). */
export function useLocationPath(): string {
  const current = () => window.location.pathname + window.location.search;
  const [location, setLocation] = useState(current());
  useEffect(() => {
    const update = () => setLocation(current());
    listeners.add(update);
    return () => {
      listeners.delete(update);
    };
  }, []);
  return location;
}

export function useQueryParam(name: string): string | null {
  const [value, setValue] = useState(() => new URLSearchParams(window.location.search).get(name));
  useEffect(() => {
    const update = () => setValue(new URLSearchParams(window.location.search).get(name));
    listeners.add(update);
    return () => {
      listeners.delete(update);
    };
  }, [name]);
  return value;
}
