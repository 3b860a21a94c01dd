// Choosing the sale's customer from a suite the way the page does it: the search field's text, then
// the id of one of its results (the core refuses ids it did not offer and whole records).
import { bridgeCall, eventually } from './harness.mjs';

/** Carlos Cliente of the demo park: complete data, found by the prefix of his CPF. */
export const carlos = { id: 'e0000000-0000-4000-8000-000000000006', busca: '529.982.247' };

/** Types `busca` into the customer search, waits for `id` among the results and chooses it. */
export async function chooseCustomerBySearch(page, { id, busca } = carlos) {
  const typed = await bridgeCall(page, 'sale.setCustomerSearch', { texto: busca });
  if (!typed.ok) throw new Error(`sale.setCustomerSearch: ${JSON.stringify(typed.error)}`);
  await eventually(
    async () => {
      const answer = await bridgeCall(page, 'customer.snapshot', {});
      return answer.ok && answer.data.busca.resultados.some((r) => r.id === id);
    },
    { message: `${id} among the results for "${busca}"` },
  );
  const chosen = await bridgeCall(page, 'sale.selectCustomer', { id });
  if (!chosen.ok) throw new Error(`sale.selectCustomer: ${JSON.stringify(chosen.error)}`);
}
