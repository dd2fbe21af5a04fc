// The phone path: number and one-time code, then for a new account its name and company.
import { useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { PhoneNumber } from './authRepository';
import { readyAuthApi } from './authApi';
import { commitAuthSession } from './authSession';
import type { AuthSession } from './authTypes';
import { useAuthStore } from './authStore';
import { isOtpCode, parsePhoneNumber } from './phoneNumber';
import { ACCOUNT_TEXTS } from '@/tenant/accountOperations';

type Step = 'phone' | 'name' | 'company';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : '');

export const NAME_MAX = 20;
export const COMPANY_NAME_MAX = 18;

function Field(props: {
  label: string;
  value: string;
  onChange(value: string): void;
  name: string;
  inputMode?: 'numeric' | 'tel' | 'text';
  placeholder?: string;
}) {
  return (
    <label className="flex flex-col gap-1 text-sm">
      <span>{props.label}</span>
      <input
        name={props.name}
        value={props.value}
        inputMode={props.inputMode}
        placeholder={props.placeholder}
        onChange={(event) => props.onChange(event.target.value)}
        className="rounded border border-slate-300 px-3 py-2"
      />
    </label>
  );
}

export function PhoneLogin({ onBack }: { onBack(): void }) {
  const { t } = useTranslation('auth');
  const [step, setStep] = useState<Step>('phone');
  const [typed, setTyped] = useState('');
  const [code, setCode] = useState('');
  const [phone, setPhone] = useState<PhoneNumber | null>(null);
  const [requestId, setRequestId] = useState<string | null>(null);
  const [countdown, setCountdown] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState<AuthSession | null>(null);
  const [name, setName] = useState('');
  const [company, setCompany] = useState({ name: '', website: '', phone: '', address: '' });

  useEffect(() => {
    if (countdown <= 0) return undefined;
    const timer = setTimeout(() => setCountdown((value) => value - 1), 1000);
    return () => clearTimeout(timer);
  }, [countdown]);

  const sendCode = async () => {
    const parsed = parsePhoneNumber(typed);
    if (!parsed.ok) {
      setError(t(`phoneOtp.errors.${parsed.error}`));
      return;
    }
    setError(null);
    setBusy(true);
    try {
      const sent = await (await readyAuthApi()).requestOtp(parsed.phone);
      setPhone(parsed.phone);
      setRequestId(sent.requestId);
      useAuthStore.getState().setTempPhone(`${parsed.phone.countryCode}${parsed.phone.mobile}`);
      useAuthStore.getState().setTempRequestId(sent.requestId);
      setCountdown(sent.expiresInSeconds);
    } catch (failure) {
      setError(messageOf(failure) || t('phoneOtp.errors.phoneInvalid'));
    } finally {
      setBusy(false);
    }
  };

  const verify = async (event: FormEvent) => {
    event.preventDefault();
    if (!requestId || !phone) {
      setError(t('phoneOtp.errors.requestOtpFirst'));
      return;
    }
    if (!isOtpCode(code)) {
      setError(t('phoneOtp.errors.otpInvalid'));
      return;
    }
    setError(null);
    setBusy(true);
    try {
      const session = await (
        await readyAuthApi()
      ).verifyOtp({ phone, code: code.trim(), requestId });
      useAuthStore.getState().verifyOtpSuccess(session.isNewUser, session.token);
      if (session.isNewUser) {
        setPending(session);
        setStep('name');
      } else {
        await commitAuthSession(session);
      }
    } catch (failure) {
      setError(messageOf(failure) || t('phoneOtp.errors.otpIncorrect'));
    } finally {
      setBusy(false);
    }
  };

  const submitName = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return setError(t('nameForm.errors.required'));
    if ([...trimmed].length > NAME_MAX) return setError(t('nameForm.errors.tooLong'));
    setError(null);
    useAuthStore.getState().updateTempProfile({ name: trimmed });
    useAuthStore.getState().setAuthStep('company_input');
    setStep('company');
  };

  // The company fields are checked here only; the profile update carries the name.
  const submitCompany = async (event: FormEvent) => {
    event.preventDefault();
    const companyName = company.name.trim();
    if (!companyName) return setError(t('companyForm.errors.nameRequired'));
    if ([...companyName].length > COMPANY_NAME_MAX)
      return setError(t('companyForm.errors.nameTooLong'));
    if (!pending) return setError(t('phoneOtp.errors.requestOtpFirst'));
    setError(null);
    setBusy(true);
    try {
      useAuthStore.getState().updateTempProfile({
        companyName,
        companyWebsite: company.website.trim(),
        companyPhone: company.phone.trim(),
        companyAddress: company.address.trim(),
      });
      const session = await (await readyAuthApi()).updateProfile({ name: name.trim() }, pending);
      await commitAuthSession(session);
    } catch (failure) {
      setError(messageOf(failure) || ACCOUNT_TEXTS.profileFailed);
    } finally {
      setBusy(false);
    }
  };

  const errorLine = error ? (
    <p role="alert" className="text-sm text-red-600">
      {error}
    </p>
  ) : null;

  if (step === 'name') {
    return (
      <form onSubmit={submitName} className="flex w-72 flex-col gap-3">
        <h2 className="font-medium">{t('nameForm.title')}</h2>
        <Field name="name" label={t('nameForm.label')} value={name} onChange={setName} />
        {errorLine}
        <button type="submit" className="rounded bg-sky-600 py-2 text-white">
          {t('nameForm.next')}
        </button>
      </form>
    );
  }
  if (step === 'company') {
    const set = (key: keyof typeof company) => (value: string) =>
      setCompany((current) => ({ ...current, [key]: value }));
    return (
      <form onSubmit={submitCompany} className="flex w-72 flex-col gap-3">
        <h2 className="font-medium">{t('companyForm.title')}</h2>
        <Field
          name="companyName"
          label={t('companyForm.name')}
          value={company.name}
          onChange={set('name')}
        />
        <Field
          name="companyWebsite"
          label={t('companyForm.website')}
          value={company.website}
          onChange={set('website')}
        />
        <Field
          name="companyPhone"
          label={t('companyForm.phone')}
          value={company.phone}
          onChange={set('phone')}
          inputMode="tel"
        />
        <Field
          name="companyAddress"
          label={t('companyForm.address')}
          value={company.address}
          onChange={set('address')}
        />
        {errorLine}
        <button
          type="submit"
          disabled={busy}
          className="rounded bg-sky-600 py-2 text-white disabled:opacity-50"
        >
          {t('companyForm.submit')}
        </button>
      </form>
    );
  }
  return (
    <form onSubmit={verify} data-login-mode="phone" className="flex w-72 flex-col gap-3">
      <h2 className="font-medium">{t('phoneOtp.title')}</h2>
      <Field
        name="phone"
        label={t('phoneOtp.phoneLabel')}
        value={typed}
        onChange={setTyped}
        inputMode="tel"
        placeholder={t('phoneOtp.phonePlaceholder')}
      />
      <button
        type="button"
        disabled={busy || countdown > 0}
        onClick={() => void sendCode()}
        className="rounded border border-sky-600 py-2 text-sky-700 disabled:opacity-50"
      >
        {countdown > 0 ? t('phoneOtp.resendIn', { seconds: countdown }) : t('phoneOtp.sendCode')}
      </button>
      <Field
        name="code"
        label={t('phoneOtp.codeLabel')}
        value={code}
        onChange={setCode}
        inputMode="numeric"
      />
      {errorLine}
      <button
        type="submit"
        disabled={busy}
        className="rounded bg-sky-600 py-2 text-white disabled:opacity-50"
      >
        {t('phoneOtp.verify')}
      </button>
      <button type="button" onClick={onBack} className="text-sm text-slate-600 underline">
        {t('phoneOtp.back')}
      </button>
    </form>
  );
}
