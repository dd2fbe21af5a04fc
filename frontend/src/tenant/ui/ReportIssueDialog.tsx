// The problem report: category, title, description and files; the log snapshot goes along.
import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { authApi } from '@/auth/authApi';
import { SmallDialog } from '@/ui/SmallDialog';
import type { ReportCategory } from '../accountOperations';
import { logSnapshotFile } from '../problemReport';

const CATEGORIES: readonly ReportCategory[] = [
  'room',
  'contact',
  'message',
  'call',
  'channel',
  'other',
];

export function ReportIssueDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation('layout');
  const [category, setCategory] = useState<ReportCategory>('other');
  const [title, setTitle] = useState('');
  const [description, setDescription] = useState('');
  const [files, setFiles] = useState<File[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!title.trim()) return setError(t('reportIssue.validation.titleRequired'));
    if (!description.trim()) return setError(t('reportIssue.validation.descriptionRequired'));
    setError(null);
    setBusy(true);
    try {
      const log = await logSnapshotFile();
      await authApi().reportIssue({
        category,
        title: title.trim(),
        description: description.trim(),
        files: log ? [...files, log] : files,
      });
      toast.success(t('reportIssue.submitted'));
      setTitle('');
      setDescription('');
      setFiles([]);
      onClose();
    } catch (failure) {
      // what was typed stays in the form
      setError(
        failure instanceof Error && failure.message ? failure.message : t('reportIssue.failed'),
      );
    } finally {
      setBusy(false);
    }
  };

  return (
    <SmallDialog open={open} title={t('reportIssue.title')} onClose={onClose}>
      <form onSubmit={submit} className="flex flex-col gap-3 text-sm">
        <label className="flex flex-col gap-1">
          <span>{t('reportIssue.category')}</span>
          <select
            name="category"
            value={category}
            onChange={(e) => setCategory(e.target.value as ReportCategory)}
            className="rounded border px-2 py-1.5"
          >
            {CATEGORIES.map((item) => (
              <option key={item} value={item}>
                {t(`reportIssue.categories.${item}`)}
              </option>
            ))}
          </select>
        </label>
        <label className="flex flex-col gap-1">
          <span>{t('reportIssue.titleLabel')}</span>
          <input
            name="title"
            value={title}
            onChange={(e) => setTitle(e.target.value)}
            className="rounded border px-3 py-2"
          />
        </label>
        <label className="flex flex-col gap-1">
          <span>{t('reportIssue.description')}</span>
          <textarea
            name="description"
            value={description}
            onChange={(e) => setDescription(e.target.value)}
            rows={4}
            className="rounded border px-3 py-2"
          />
        </label>
        <label className="flex flex-col gap-1">
          <span>{t('reportIssue.attachments')}</span>
          <input
            name="files"
            type="file"
            multiple
            onChange={(e) => setFiles([...(e.target.files ?? [])])}
          />
        </label>
        {error && (
          <p role="alert" className="text-red-600">
            {error}
          </p>
        )}
        <button
          type="submit"
          disabled={busy}
          className="self-end rounded bg-sky-600 px-4 py-1.5 text-white disabled:opacity-50"
        >
          {t('reportIssue.submit')}
        </button>
      </form>
    </SmallDialog>
  );
}
