// The dialog that chooses a screen or window to share.
import { AppWindow, Monitor } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { NativeCallScreenShareSource } from '@/shell';
import type { ScreenShareSourceChoice } from '../engine/callEngineTypes';

interface Props {
  sources: NativeCallScreenShareSource[];
  loading: boolean;
  error: string | null;
  pending: boolean;
  nativeEngine: boolean;
  onCancel(): void;
  onConfirm(source: ScreenShareSourceChoice | undefined): void;
}

export function ScreenSharePicker({
  sources,
  loading,
  error,
  pending,
  nativeEngine,
  onCancel,
  onConfirm,
}: Props) {
  const { t } = useTranslation('chat');
  const [selectedId, setSelectedId] = useState<string | null>(sources[0]?.id ?? null);
  useEffect(() => {
    setSelectedId((current) =>
      current !== null && sources.some((s) => s.id === current)
        ? current
        : (sources[0]?.id ?? null),
    );
  }, [sources]);
  const selected = sources.find((s) => s.id === selectedId);
  const confirmDisabled =
    pending ||
    loading ||
    error !== null ||
    (nativeEngine && sources.length === 0) ||
    (sources.length > 0 && !selected);
  let body;
  if (loading) body = <p className="py-6 text-center text-sm">{t('callPanel.picker.loading')}</p>;
  else if (error !== null)
    body = (
      <div className="py-6 text-center text-sm text-red-400">
        <p>{t('callPanel.picker.error')}</p>
        <p>{error}</p>
      </div>
    );
  else if (sources.length === 0)
    body = (
      <div className="py-6 text-center text-sm">
        <p>{t('callPanel.picker.systemChooses')}</p>
        <p className="text-slate-400">{t('callPanel.picker.systemChoosesHint')}</p>
      </div>
    );
  else
    body = (
      <div className="grid max-h-[50vh] grid-cols-2 gap-3 overflow-auto">
        {sources.map((source) => {
          const isSelected = source.id === selectedId;
          return (
            <button
              key={source.id}
              type="button"
              aria-pressed={isSelected}
              onClick={() => setSelectedId(source.id)}
              className={`flex flex-col gap-1 rounded-lg border p-2 text-left ${isSelected ? 'border-sky-500' : 'border-slate-600'}`}
            >
              {source.previewUrl ? (
                <img
                  src={source.previewUrl}
                  alt=""
                  className="aspect-video w-full rounded object-cover"
                />
              ) : (
                <span className="flex aspect-video w-full items-center justify-center rounded bg-slate-700">
                  {source.kind === 'display' ? <Monitor size={28} /> : <AppWindow size={28} />}
                </span>
              )}
              <span className="truncate text-sm">{source.name}</span>
              {source.detail && (
                <span className="truncate text-xs text-slate-400">{source.detail}</span>
              )}
              <span className="text-xs text-sky-400">
                {isSelected ? t('callPanel.picker.selected') : t('callPanel.picker.choose')}
              </span>
            </button>
          );
        })}
      </div>
    );
  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/40">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="call-share-picker-title"
        className="w-[560px] max-w-[95vw] rounded-xl bg-slate-900 p-5 text-white"
      >
        <h2 id="call-share-picker-title" className="text-base font-semibold">
          {t('callPanel.picker.title')}
        </h2>
        <p className="mb-3 text-sm text-slate-400">{t('callPanel.picker.description')}</p>
        {body}
        <div className="mt-4 flex justify-end gap-2">
          <button
            type="button"
            onClick={onCancel}
            className="rounded px-3 py-1.5 text-sm hover:bg-slate-700"
          >
            {t('callPanel.picker.cancel')}
          </button>
          <button
            type="button"
            disabled={confirmDisabled}
            onClick={() =>
              onConfirm(selected ? { id: selected.id, kind: selected.kind } : undefined)
            }
            className="rounded bg-sky-600 px-3 py-1.5 text-sm disabled:opacity-50"
          >
            {pending ? t('callPanel.picker.starting') : t('callPanel.picker.start')}
          </button>
        </div>
      </div>
    </div>
  );
}
