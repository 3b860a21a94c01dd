import { Button } from '../../components/Button';
import { installUpdate, openDownloadPage, useUpdate } from './update';
import './update.css';

/** The full-screen notices of an update, above every screen (login included). */
export function UpdateGate() {
  const update = useUpdate();
  const notice = update?.notice;
  if (!notice) return null;
  if (notice.kind === 'instalando') {
    const known = notice.progress !== null;
    return (
      <div class="update-gate" role="dialog" aria-modal="true" aria-labelledby="update-heading">
        <div class="update-card">
          <img src="/icone-app-desktop.png" alt="" class="update-icon" />
          <h2 id="update-heading">{notice.heading}</h2>
          <p>{notice.text}</p>
          <div
            class={`update-bar${known ? '' : ' update-bar-indeterminate'}`}
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={known ? notice.progress! : undefined}
          >
            <div class="update-bar-fill" style={known ? { width: `${notice.progress}%` } : undefined} />
          </div>
        </div>
      </div>
    );
  }
  return (
    <div class="update-gate" role="alertdialog" aria-modal="true" aria-labelledby="update-heading">
      <div class="update-card">
        <svg class="update-warning" width="48" height="48" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
          <path d="M10.3 3.9 1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0z M12 9v4 M12 17h.01" />
        </svg>
        <h2 id="update-heading">{notice.heading}</h2>
        <p>{notice.text}</p>
        <div class="update-actions">
          <Button variant="secondary" onClick={openDownloadPage}>
            {notice.download}
          </Button>
          <Button onClick={installUpdate}>{notice.retry}</Button>
        </div>
      </div>
    </div>
  );
}

/** The header's offer: "Atualizar para {version}" while an update is available. */
export function UpdateButton() {
  const update = useUpdate();
  if (!update?.button) return null;
  return (
    <Button variant="primary" class="update-button" onClick={installUpdate}>
      {update.button}
    </Button>
  );
}
