// The avatar crop dialog (zoom and position of a square) and the image picker in front of it.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { base64ToBlob } from '@/lib/base64';
import { isDesktopShell, openFileDialog, readMediaFileForUpload } from '@/shell';
import { cropImage, type CropRect } from '../profileRules';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : '');
const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp'];

/** The file the page's input gave, else one chosen through the shell's dialog; null when none. */
export async function pickImageFile(picked?: File): Promise<File | null> {
  if (picked) return picked;
  if (!isDesktopShell()) return null;
  const path = await openFileDialog({
    filters: [{ name: 'Images', extensions: IMAGE_EXTENSIONS }],
  });
  if (!path) return null;
  const read = await readMediaFileForUpload(path);
  if (read.status !== 'ok') return null;
  return new File([base64ToBlob(read.file.base64, read.file.mimeType)], read.file.name, {
    type: read.file.mimeType,
  });
}

export function AvatarCropper({
  file,
  onDone,
  onCancel,
  cropRequiredText,
  failureText,
}: {
  file: File;
  onDone(file: File): void;
  onCancel(): void;
  /** Shown when saving before a crop area was chosen. */
  cropRequiredText?: string;
  /** Shown when cropping fails without a message. */
  failureText?: string;
}) {
  const { t } = useTranslation('tenant');
  const [url] = useState(() => URL.createObjectURL(file));
  const [natural, setNatural] = useState<{ width: number; height: number } | null>(null);
  const [crop, setCrop] = useState<CropRect | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => () => URL.revokeObjectURL(url), [url]);
  const largest = natural ? Math.min(natural.width, natural.height) : 0;
  const choose = (patch: Partial<CropRect>) => {
    const base = crop ?? { x: 0, y: 0, size: largest };
    const next = { ...base, ...patch };
    next.size = Math.max(1, Math.min(next.size, largest));
    next.x = Math.max(0, Math.min(next.x, (natural?.width ?? 0) - next.size));
    next.y = Math.max(0, Math.min(next.y, (natural?.height ?? 0) - next.size));
    setCrop(next);
  };
  return (
    <div className="flex flex-col gap-3 text-sm">
      <div className="relative inline-block max-w-full">
        <img
          src={url}
          alt=""
          onLoad={(e) =>
            setNatural({
              width: e.currentTarget.naturalWidth,
              height: e.currentTarget.naturalHeight,
            })
          }
          className="max-h-64"
        />
        {crop && natural && (
          <span
            className="absolute border-2 border-sky-500"
            style={{
              left: `${(crop.x / natural.width) * 100}%`,
              top: `${(crop.y / natural.height) * 100}%`,
              width: `${(crop.size / natural.width) * 100}%`,
              height: `${(crop.size / natural.height) * 100}%`,
            }}
          />
        )}
      </div>
      {natural && (
        <div className="grid grid-cols-[auto_1fr] items-center gap-2">
          <span>{t('personalHome.crop.size')}</span>
          <input
            type="range"
            min={1}
            max={largest}
            value={crop?.size ?? largest}
            onChange={(e) => choose({ size: Number(e.target.value) })}
          />
          <span>{t('personalHome.crop.left')}</span>
          <input
            type="range"
            min={0}
            max={Math.max(0, natural.width - (crop?.size ?? largest))}
            value={crop?.x ?? 0}
            onChange={(e) => choose({ x: Number(e.target.value) })}
          />
          <span>{t('personalHome.crop.top')}</span>
          <input
            type="range"
            min={0}
            max={Math.max(0, natural.height - (crop?.size ?? largest))}
            value={crop?.y ?? 0}
            onChange={(e) => choose({ y: Number(e.target.value) })}
          />
        </div>
      )}
      {error && (
        <p role="alert" className="text-red-600">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onCancel} className="rounded border px-3 py-1.5">
          {t('personalHome.actions.cancel')}
        </button>
        <button
          type="button"
          onClick={async () => {
            if (!crop) return setError(cropRequiredText ?? t('personalHome.errors.cropRequired'));
            try {
              onDone(await cropImage(file, crop, file.name));
            } catch (failure) {
              setError(
                messageOf(failure) || failureText || t('personalHome.errors.avatarUpdateFailed'),
              );
            }
          }}
          className="rounded bg-sky-600 px-3 py-1.5 text-white"
        >
          {t('personalHome.actions.save')}
        </button>
      </div>
    </div>
  );
}

/** "Change picture": the shell's file dialog in the desktop shell, the page's file input elsewhere. */
export function ChangeAvatarControl({
  label,
  onChoose,
}: {
  label: string;
  onChoose(picked?: File): void;
}) {
  if (isDesktopShell()) {
    return (
      <button type="button" onClick={() => onChoose()} className="underline">
        {label}
      </button>
    );
  }
  return (
    <label className="cursor-pointer underline">
      {label}
      <input
        type="file"
        accept="image/*"
        className="hidden"
        onChange={(e) => onChoose(e.target.files?.[0])}
      />
    </label>
  );
}
