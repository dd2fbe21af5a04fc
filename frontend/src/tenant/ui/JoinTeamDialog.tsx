// Joining a tenant by invitation code.
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { tenantApi } from '@/auth/authApi';
import { SmallDialog } from '@/ui/SmallDialog';
import { classifyJoinError, joinErrorText } from '../joinErrors';

export function JoinTeamDialog({
  open,
  onClose,
  onJoined,
}: {
  open: boolean;
  onClose(): void;
  onJoined(tenantId: string): void;
}) {
  const { t } = useTranslation('layout');
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = code.trim();
    if (!trimmed) return setError(t('joinTeam.error.required'));
    setBusy(true);
    setError(null);
    try {
      const answer = await tenantApi().verifyInvitationCode(trimmed);
      if (!answer?.tenantId) {
        setError(t('joinTeam.error.unknown'));
        return;
      }
      setCode('');
      onJoined(answer.tenantId);
    } catch (failure) {
      const kind = classifyJoinError(failure);
      setError(
        kind === 'memberLimit'
          ? joinErrorText(failure) || t('joinTeam.error.unknown')
          : t(`joinTeam.error.${kind}`),
      );
    } finally {
      setBusy(false);
    }
  };

  return (
    <SmallDialog open={open} title={t('joinTeam.title')} onClose={onClose}>
      <form onSubmit={submit} className="flex flex-col gap-3">
        <label className="flex flex-col gap-1 text-sm">
          <span>{t('joinTeam.codeLabel')}</span>
          <input
            name="invitationCode"
            value={code}
            onChange={(e) => setCode(e.target.value)}
            className="rounded border px-3 py-2"
          />
        </label>
        {error && (
          <p role="alert" className="text-sm text-red-600">
            {error}
          </p>
        )}
        <button
          type="submit"
          disabled={busy}
          className="self-end rounded bg-sky-600 px-4 py-1.5 text-sm text-white disabled:opacity-50"
        >
          {t('joinTeam.submit')}
        </button>
      </form>
    </SmallDialog>
  );
}
