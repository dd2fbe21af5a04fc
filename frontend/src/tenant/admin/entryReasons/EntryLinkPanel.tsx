// An entry reason's web chat link in either connection mode, copied or drawn as a QR code that
// downloads as PNG or SVG in three sizes.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import { copyText, toastQrSaved } from '../adminUi';
import { downloadQr, qrDataUrl, type QrFormat } from '../qrDownload';
import { defaultWebchatPageUrl } from '../webchat/webchatHosts';
import { entryLinkOf, type EntryLoginMode, type EntryReason } from './entryReasonModel';

const log = createLogger('EntryReasons');
const SIZES = [256, 512, 1024] as const;
const COPIED_MARK_MS = 1800;

export function EntryLinkPanel(props: {
  reason: EntryReason;
  webchatUrl: string;
  serviceNumberId: string;
}) {
  const { t } = useTranslation('tenant');
  const [mode, setMode] = useState<EntryLoginMode>('anonymous');
  const [copied, setCopied] = useState(false);
  const [size, setSize] = useState<(typeof SIZES)[number]>(512);
  const [qr, setQr] = useState<string | null>(null);
  const link = entryLinkOf(
    props.webchatUrl || defaultWebchatPageUrl(),
    props.reason.id,
    props.serviceNumberId,
    mode,
  );
  useEffect(() => {
    if (!copied) return undefined;
    const timer = setTimeout(() => setCopied(false), COPIED_MARK_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  useEffect(() => {
    if (!link) return undefined;
    let live = true;
    qrDataUrl({ text: link, size: 256 })
      .then((url) => live && setQr(url))
      .catch((error: unknown) => log.warn('QR code not drawn', error));
    return () => {
      live = false;
    };
  }, [link]);
  if (!link) return <p>{t('adminEntry.link.none')}</p>;
  const download = async (format: QrFormat) => {
    try {
      const path = await downloadQr(
        { text: link, size, format },
        `entry-${props.reason.id}-${size}.${format}`,
        'entry-reasons',
      );
      if (path) toastQrSaved(path);
    } catch (error) {
      log.warn('QR download failed', error);
      toast.error(t('adminWebchat.qr.downloadFailed'));
    }
  };
  return (
    <section className="flex flex-col gap-2 rounded border p-2">
      <div className="flex gap-3">
        {(['anonymous', 'mobile'] as const).map((value) => (
          <label key={value} className="flex items-center gap-1">
            <input
              type="radio"
              name={`entry-mode-${props.reason.id}`}
              checked={mode === value}
              onChange={() => setMode(value)}
            />
            {t(`adminEntry.link.modes.${value}`)}
          </label>
        ))}
      </div>
      <output className="break-all text-xs">{link}</output>
      <button
        type="button"
        className="self-start"
        onClick={() =>
          void copyText(link).then((done) => {
            if (done) setCopied(true);
            else toast.error(t('adminWebchat.share.copyFailed'));
          })
        }
      >
        {copied ? t('adminEntry.link.copied') : t('adminEntry.link.copy')}
      </button>
      {qr && <img src={qr} alt={t('adminWebchat.qr.alt')} width={128} height={128} />}
      <label className="flex items-center gap-2">
        {t('adminEntry.link.size')}
        <select value={size} onChange={(e) => setSize(Number(e.target.value) as typeof size)}>
          {SIZES.map((value) => (
            <option key={value} value={value}>
              {t('adminEntry.link.pixels', { size: value })}
            </option>
          ))}
        </select>
      </label>
      <p className="text-xs text-gray-500">{t('adminEntry.link.sizeHint')}</p>
      <div className="flex gap-2">
        <button type="button" onClick={() => void download('png')}>
          {t('adminEntry.link.downloadPng')}
        </button>
        <button type="button" onClick={() => void download('svg')}>
          {t('adminEntry.link.downloadSvg')}
        </button>
      </div>
    </section>
  );
}
