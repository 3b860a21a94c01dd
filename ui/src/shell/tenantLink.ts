// An administrator may be working on another park's data (`?tenant=<id>` on the address); links
// inside the program carry that choice along so the next screen opens on the same park.

/** `path` with the current address's `tenant` parameter appended, when there is one. */
export function keepTenant(path: string, search: string = window.location.search): string {
  const tenant = new URLSearchParams(search).get('tenant');
  if (!tenant) return path;
  const hash = path.indexOf('#');
  const [base, fragment] = hash < 0 ? [path, ''] : [path.slice(0, hash), path.slice(hash)];
  return `${base}${base.includes('?') ? '&' : '?'}tenant=${encodeURIComponent(tenant)}${fragment}`;
}
