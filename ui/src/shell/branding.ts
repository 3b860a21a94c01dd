import { useEffect } from 'preact/hooks';
import { useSnapshot } from '../snapshot';

/** What the core says the page head and theme variables must be for the current route. */
export interface BrandingSnapshot {
  themeCss: string;
  fontsHref: string | null;
  painelFixo: boolean;
  /** `--font-titulo` / `--font-corpo`: a value to set, or null to remove. */
  fontVariables: Record<string, string | null> | null;
  title: string;
  favicon: string;
  logoUrl: string;
  logoBrancoUrl: string;
}

function ensureElement<T extends HTMLElement>(id: string, tag: string): T {
  let element = document.getElementById(id) as T | null;
  if (!element) {
    element = document.createElement(tag) as T;
    element.id = id;
    document.head.appendChild(element);
  }
  return element;
}

export function applyBranding(branding: BrandingSnapshot) {
  const style = ensureElement<HTMLStyleElement>('tenant-theme-vars', 'style');
  // Rewritten only when it changes.
  if (style.textContent !== branding.themeCss) style.textContent = branding.themeCss;
  const existingFonts = document.getElementById('tenant-google-fonts') as HTMLLinkElement | null;
  if (branding.fontsHref) {
    const link = ensureElement<HTMLLinkElement>('tenant-google-fonts', 'link');
    link.rel = 'stylesheet';
    if (link.href !== branding.fontsHref) link.href = branding.fontsHref;
  } else {
    existingFonts?.remove();
  }
  // The entry document starts with the panel palette; staff routes keep it.
  if (branding.painelFixo) document.documentElement.classList.add('painel-fixo');
  for (const [name, value] of Object.entries(branding.fontVariables ?? {})) {
    if (value) document.documentElement.style.setProperty(name, value);
    else document.documentElement.style.removeProperty(name);
  }
  if (branding.title && document.title !== branding.title) document.title = branding.title;
  const icon = document.querySelector<HTMLLinkElement>('link[rel="icon"]');
  if (icon && branding.favicon && icon.getAttribute('href') !== branding.favicon) icon.setAttribute('href', branding.favicon);
}

export function useBranding(): BrandingSnapshot | undefined {
  const branding = useSnapshot<BrandingSnapshot>('branding', 'branding.state', { path: window.location.pathname });
  useEffect(() => {
    if (branding) applyBranding(branding);
  }, [branding]);
  return branding;
}
