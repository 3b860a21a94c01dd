import { describe, expect, it } from 'vitest';
import { applyPatch } from './patch';

describe('applyPatch', () => {
  it('changes only the patched place and keeps the rest by identity', () => {
    const untouched = { itemId: 'y', q: 1 };
    const before = { itens: [{ itemId: 'x', q: 1 }, untouched], total: 10 };
    const after = applyPatch(before, { o: { itens: { a: { '0': { o: { q: { r: 2 } } } } }, total: { r: 12 } } }) as typeof before;
    expect(after).toEqual({ itens: [{ itemId: 'x', q: 2 }, untouched], total: 12 });
    expect(after.itens[1]).toBe(untouched);
    expect(before.itens[0].q).toBe(1);
  });

  it('splices arrays: what was around the change keeps its identity', () => {
    const ana = { itemId: 'y', index: 0, n: 'Ana' };
    const before = [{ itemId: 'x', index: 0 }, ana];
    const after = applyPatch(before, { s: [1, 0, [{ itemId: 'x', index: 1 }]] }) as unknown[];
    expect(after).toEqual([{ itemId: 'x', index: 0 }, { itemId: 'x', index: 1 }, ana]);
    expect(after[2]).toBe(ana);
    expect(applyPatch([1, 2, 3, 9], { s: [1, 2, [5, 6, 7]] })).toEqual([1, 5, 6, 7, 9]);
    expect(applyPatch([1, 2], { s: [0, 2, []] })).toEqual([]);
  });

  it('deletes members and replaces values', () => {
    expect(applyPatch({ a: 1, b: 2 }, { o: {}, d: ['b'] })).toEqual({ a: 1 });
    expect(applyPatch([1, 2], { r: [1, 2, 3] })).toEqual([1, 2, 3]);
  });
});
