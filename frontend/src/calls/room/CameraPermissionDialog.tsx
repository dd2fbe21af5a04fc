// The dialog shown when the system refused the camera: what to check before switching it on again.
import { useTranslation } from 'react-i18next';

export function CameraPermissionDialog({ onClose }: { onClose(): void }) {
  const { t } = useTranslation('chat');
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={t('calls.camera.label')}
      className="fixed inset-0 z-[60] flex items-center justify-center bg-black/30"
      onKeyDown={(event) => {
        if (event.key === 'Escape') onClose();
      }}
    >
      <div className="w-80 rounded bg-white p-4 shadow">
        <h3 className="text-sm font-medium">{t('calls.camera.title')}</h3>
        <p className="mt-2 text-xs text-slate-600">{t('calls.camera.description')}</p>
        <div className="mt-4 flex justify-end">
          <button
            type="button"
            className="rounded px-3 py-1 text-xs hover:bg-slate-100"
            onClick={onClose}
          >
            {t('calls.camera.cancel')}
          </button>
        </div>
      </div>
    </div>
  );
}
