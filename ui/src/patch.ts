// Applies the core's snapshot patches (see app/platform/json_patch.h). Unchanged parts keep their
// identity, so components can tell what changed by comparing references.

type Json = unknown;
type PatchNode =
  | { r: Json }
  | { o: Record<string, PatchNode>; d?: string[] }
  | { a: Record<string, PatchNode> }
  | { s: [number, number, Json[]] };

export function applyPatch(before: Json, patch: Json): Json {
  const node = patch as PatchNode;
  if ('r' in node) return node.r;
  if ('o' in node) {
    const out: Record<string, Json> = { ...(before as Record<string, Json>) };
    for (const [key, child] of Object.entries(node.o)) out[key] = applyPatch(out[key], child);
    for (const key of node.d ?? []) delete out[key];
    return out;
  }
  if ('s' in node) {
    const [start, count, values] = node.s;
    const out = [...(before as Json[])];
    out.splice(start, count, ...values);
    return out;
  }
  const out = [...(before as Json[])];
  for (const [index, child] of Object.entries(node.a)) out[Number(index)] = applyPatch(out[Number(index)], child);
  return out;
}
