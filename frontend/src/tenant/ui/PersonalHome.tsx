// The account profile: name, avatar (chosen, cropped, uploaded), phone, e-mail binding and the
// linked LINE and Apple accounts.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { authApi } from '@/auth/authApi';
import { commitAuthSession } from '@/auth/authSession';
import { useAuthStore } from '@/auth/authStore';
import { SmallDialog } from '@/ui/SmallDialog';
import type { AccountScopeItem } from '../accountOperations';
import { isValidEmail, otpDigits } from '../profileRules';
import { AvatarCropper, ChangeAvatarControl, pickImageFile } from './AvatarCropper';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : '');

function EmailBinding({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation('tenant');
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [onceToken, setOnceToken] = useState<string | null>(null);
  const [countdown, setCountdown] = useState(0);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (countdown <= 0) return undefined;
    const timer = setTimeout(() => setCountdown((value) => value - 1), 1000);
    return () => clearTimeout(timer);
  }, [countdown]);
  const requestCode = async () => {
    if (!isValidEmail(email)) return setError(t('personalHome.emailBinding.invalidEmail'));
    setError(null);
    try {
      const answer = await authApi().requestChangeEmailOtp(email);
      if (!answer.onceToken) return setError(t('personalHome.emailBinding.tokenMissing'));
      setOnceToken(answer.onceToken);
      setCountdown(answer.validSecond ?? answer.retryAfter ?? 60);
    } catch (failure) {
      setError(messageOf(failure));
    }
  };
  const confirm = async () => {
    if (!onceToken || code.length !== 6)
      return setError(t('personalHome.emailBinding.codeRequired'));
    try {
      const answer = await authApi().completeEmailBinding({ onceToken, otp: code });
      if (!answer.email) return setError(t('personalHome.emailBinding.bindFailed'));
      await authApi().updateAccountEmail(answer.email);
      toast.success(t('personalHome.emailBinding.success'));
      onClose();
    } catch (failure) {
      setError(messageOf(failure) || t('personalHome.emailBinding.bindFailed'));
    }
  };
  return (
    <SmallDialog open={open} title={t('personalHome.emailBinding.title')} onClose={onClose}>
      <div className="flex flex-col gap-2 text-sm">
        <input
          name="email"
          value={email}
          onChange={(e) => setEmail(e.target.value)}
          className="rounded border px-3 py-2"
        />
        <button
          type="button"
          disabled={countdown > 0}
          onClick={() => void requestCode()}
          className="self-start rounded border px-3 py-1.5 disabled:opacity-50"
        >
          {countdown > 0
            ? t('personalHome.emailBinding.resendIn', { seconds: countdown })
            : t('personalHome.emailBinding.sendCode')}
        </button>
        <input
          name="emailCode"
          inputMode="numeric"
          value={code}
          onChange={(e) => setCode(otpDigits(e.target.value))}
          className="rounded border px-3 py-2"
        />
        {error && (
          <p role="alert" className="text-red-600">
            {error}
          </p>
        )}
        <button
          type="button"
          onClick={() => void confirm()}
          className="self-end rounded bg-sky-600 px-3 py-1.5 text-white"
        >
          {t('personalHome.emailBinding.confirm')}
        </button>
      </div>
    </SmallDialog>
  );
}

export function PersonalHome() {
  const { t } = useTranslation('tenant');
  const user = useAuthStore((state) => state.user);
  const account = useAuthStore((state) => state.authContext?.account ?? null);
  const employee = useAuthStore((state) => state.tenantContext?.currentEmployee ?? null);
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [scopes, setScopes] = useState<AccountScopeItem[]>([]);
  const [cropping, setCropping] = useState<File | null>(null);
  const [bindingEmail, setBindingEmail] = useState(false);
  const [confirmUnbind, setConfirmUnbind] = useState(false);

  const shownName =
    account?.name || employee?.name || user?.name || t('personalHome.fallback.unnamed');
  const avatarId = employee?.avatarId || account?.avatarId || user?.avatar;

  const loadScopes = useCallback(async () => {
    if (!account?.id) return;
    setScopes(
      await authApi()
        .getAccountScopeItems(account.id)
        .catch(() => []),
    );
  }, [account?.id]);
  useEffect(() => {
    void loadScopes();
  }, [loadScopes]);

  const saveName = async () => {
    const trimmed = name.trim();
    if (!trimmed) return setError(t('personalHome.errors.nameRequired'));
    if (trimmed === account?.name) return setEditing(false);
    try {
      await commitAuthSession(await authApi().updateProfile({ name: trimmed }));
      setEditing(false);
      setError(null);
      toast.success(t('personalHome.feedback.nameUpdated'));
    } catch (failure) {
      setError(messageOf(failure) || t('personalHome.errors.nameUpdateFailed'));
    }
  };

  const chooseAvatar = async (picked?: File) => {
    const file = await pickImageFile(picked);
    if (!file) return;
    if (!file.type.startsWith('image/')) return setError(t('personalHome.errors.uploadImageFile'));
    setError(null);
    setCropping(file);
  };

  const uploadAvatar = async (file: File) => {
    setCropping(null);
    try {
      await commitAuthSession(await authApi().updateProfile({ file }));
      toast.success(t('personalHome.feedback.avatarUpdated'));
    } catch (failure) {
      setError(messageOf(failure) || t('personalHome.errors.avatarUpdateFailed'));
    }
  };

  const openEmail = async () => {
    const me = await authApi()
      .getAccountMe()
      .catch(() => null);
    if (me?.email) await authApi().updateAccountEmail(me.email);
    else setBindingEmail(true);
  };

  const unbindScope = async (item: AccountScopeItem) => {
    if (!account?.id || !item.channel) return;
    try {
      if (!(await authApi().unbindAccountScope({ accountId: account.id, channel: item.channel }))) {
        throw new Error(t('personalHome.errors.unbindFailed'));
      }
      await loadScopes();
      toast.success(t('personalHome.feedback.accountUnbound', { channel: item.channel }));
    } catch (failure) {
      setError(messageOf(failure) || t('personalHome.errors.unbindFailed'));
    }
  };

  const linked = (channel: string) => scopes.find((item) => item.channel === channel);

  return (
    <section aria-label={t('personalHome.title')} className="flex flex-col gap-4 p-6 text-sm">
      <div className="flex items-center gap-4">
        <span
          data-avatar-id={avatarId ?? ''}
          className="flex h-16 w-16 items-center justify-center rounded-full bg-slate-200 text-xl"
        >
          {[...shownName][0]}
        </span>
        <ChangeAvatarControl
          label={t('personalHome.actions.changeAvatar')}
          onChoose={(picked) => void chooseAvatar(picked)}
        />
      </div>
      {cropping && (
        <AvatarCropper
          file={cropping}
          onDone={(file) => void uploadAvatar(file)}
          onCancel={() => setCropping(null)}
        />
      )}
      <div className="flex items-center gap-2">
        {editing ? (
          <>
            <input
              name="accountName"
              value={name}
              onChange={(e) => setName(e.target.value)}
              className="rounded border px-2 py-1"
            />
            <button
              type="button"
              onClick={() => void saveName()}
              className="rounded bg-sky-600 px-3 py-1 text-white"
            >
              {t('personalHome.actions.save')}
            </button>
          </>
        ) : (
          <>
            <span className="text-lg font-medium">{shownName}</span>
            <button
              type="button"
              onClick={() => {
                setName(account?.name ?? '');
                setEditing(true);
              }}
              className="underline"
            >
              {t('personalHome.actions.editName')}
            </button>
          </>
        )}
      </div>
      <dl className="grid grid-cols-[8rem_1fr] gap-2">
        <dt>{t('personalHome.fields.phone')}</dt>
        <dd>{[account?.countryCode, account?.mobile].filter(Boolean).join(' ') || '—'}</dd>
        <dt>{t('personalHome.fields.email')}</dt>
        <dd>
          {account?.email ? (
            <>
              {account.email}{' '}
              <button type="button" onClick={() => setConfirmUnbind(true)} className="underline">
                {t('personalHome.emailBinding.unbind')}
              </button>
            </>
          ) : (
            <button type="button" onClick={() => void openEmail()} className="underline">
              {t('personalHome.emailBinding.bind')}
            </button>
          )}
        </dd>
        {(['Line', 'Apple'] as const).map((channel) => {
          const item = linked(channel);
          return (
            <div key={channel} className="contents">
              <dt>{channel === 'Line' ? 'LINE' : 'Apple'}</dt>
              <dd>
                {item ? (
                  <button
                    type="button"
                    onClick={() => void unbindScope(item)}
                    className="underline"
                  >
                    {t('personalHome.actions.unbind')}
                  </button>
                ) : (
                  t('personalHome.fields.notLinked')
                )}
              </dd>
            </div>
          );
        })}
      </dl>
      {error && (
        <p role="alert" className="text-red-600">
          {error}
        </p>
      )}
      <EmailBinding open={bindingEmail} onClose={() => setBindingEmail(false)} />
      <SmallDialog
        open={confirmUnbind}
        title={t('personalHome.emailBinding.unbindTitle')}
        onClose={() => setConfirmUnbind(false)}
      >
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={() => setConfirmUnbind(false)}
            className="rounded border px-3 py-1.5"
          >
            {t('personalHome.actions.cancel')}
          </button>
          <button
            type="button"
            onClick={async () => {
              setConfirmUnbind(false);
              try {
                const answer = await authApi().unbindEmail();
                await authApi().updateAccountEmail(answer.email ?? null);
              } catch (failure) {
                setError(messageOf(failure));
              }
            }}
            className="rounded bg-red-600 px-3 py-1.5 text-white"
          >
            {t('personalHome.emailBinding.unbind')}
          </button>
        </div>
      </SmallDialog>
    </section>
  );
}
