// The banner that says the account database refused incoming messages, with its reason.
import { useTranslation } from 'react-i18next';
import { useStorageFailure } from '../storageFailure';

export function StorageFailureBanner() {
  const { t } = useTranslation('chat');
  const reason = useStorageFailure((state) => state.reason);
  if (reason === null) return null;
  return (
    <div
      role="alert"
      data-testid="storage-failure"
      className="border-b border-red-200 bg-red-50 px-3 py-2 text-xs text-red-700"
    >
      {t('roomList.storageFailed', { reason })}
    </div>
  );
}
