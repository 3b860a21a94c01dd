import './addons.css';

export { ComboPicker } from './ComboPicker';
export { StandaloneAddons, TicketAddonLists } from './AddonLists';
export { useAddons } from './useAddons';
