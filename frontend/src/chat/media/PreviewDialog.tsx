// The media preview: images (rotate, zoom, long images, full image swapped in once loaded),
// video, audio, PDF and plain text, with the download state and a full-screen toggle.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchableMediaUrl, outsideMediaLink } from '../messages/safeLinks';
import { OutsideMediaLink } from '../messages/bubbles/OutsideMediaLink';
import { downloadQueue } from './downloadQueue';
import { closePreview, usePreviewStore, type PreviewItem } from './previewStore';
import { isPageLocalUrl, resolvePdfFrameUrl } from './resolveMedia';
import { safeImageUrl } from '@/aicard/cardLinks';
import { SheetPreview } from './SheetPreview';
import { DocumentPreview } from './DocumentPreview';
import { usePreviewFile } from './usePreviewFile';
import { useResolvedMediaUrl } from './useResolvedMediaUrl';
import { useReleasedOnUnmount } from './useReleasedOnUnmount';

export const ZOOM = { min: 0.5, max: 3, step: 0.25 };
export const TEXT_PREVIEW_LINES = 500;

function ImagePreview({
  item,
  rotation,
  zoom,
}: {
  item: PreviewItem;
  rotation: number;
  zoom: number;
}) {
  const { t } = useTranslation('chat');
  // Only addresses the page may fetch are shown; an image elsewhere is linked to.
  const shown = fetchableMediaUrl(item.previewUrl) ?? fetchableMediaUrl(item.fullUrl);
  const outside = outsideMediaLink(item.fullUrl) ?? outsideMediaLink(item.previewUrl);
  const resolveFull = !!item.fileId && !isPageLocalUrl(shown) && !isPageLocalUrl(item.fullUrl);
  const full = useResolvedMediaUrl({
    primaryUrl: resolveFull ? item.fullUrl : undefined,
    fileId: resolveFull ? item.fileId : undefined,
    mediaType: 'image',
    preferThumbnail: false,
  });
  const [loadedFull, setLoadedFull] = useState<string | undefined>(undefined);
  const [failed, setFailed] = useState(false);
  const [long, setLong] = useState(!!item.isLongImage);
  useEffect(() => {
    if (!resolveFull || !full.url || full.url === shown) return;
    const image = new Image();
    image.onload = () => setLoadedFull(full.url);
    image.src = full.url;
  }, [resolveFull, full.url, shown]);
  const url = loadedFull ?? shown;
  const fullComing = resolveFull && (full.isLoading || !!full.url);
  if (!url && outside && !fullComing) return <OutsideMediaLink href={outside} label={item.name} />;
  if (!url || failed)
    return (
      <div className="text-sm text-slate-300">
        {failed ? t('media.imageFailed') : t('media.imageLoading')}
      </div>
    );
  return (
    <img
      data-testid="preview-image"
      src={url}
      alt=""
      className={long ? 'w-full max-w-xl' : 'max-h-full max-w-full object-contain'}
      style={{ transform: `rotate(${rotation}deg) scale(${zoom})` }}
      onLoad={(event) => {
        const image = event.currentTarget;
        if (image.naturalHeight >= 2.5 * image.naturalWidth) setLong(true);
      }}
      onError={() => setFailed(true)}
    />
  );
}

function MediaPlayer({ item }: { item: PreviewItem }) {
  const { t } = useTranslation('chat');
  const [failed, setFailed] = useState(false);
  const player = useReleasedOnUnmount();
  const url = fetchableMediaUrl(item.fullUrl) ?? fetchableMediaUrl(item.previewUrl);
  const outside = outsideMediaLink(item.fullUrl) ?? outsideMediaLink(item.previewUrl);
  if (!url && outside) return <OutsideMediaLink href={outside} label={item.name} />;
  if (!url || failed)
    return (
      <div className="text-sm text-slate-300">
        {item.type === 'video' ? t('media.videoFailed') : t('media.audioFailed')}
      </div>
    );
  return item.type === 'video' ? (
    <video
      ref={player}
      data-testid="preview-video"
      src={url}
      controls
      autoPlay
      className="max-h-full max-w-full"
      onError={() => setFailed(true)}
    />
  ) : (
    <audio
      ref={player}
      data-testid="preview-audio"
      src={url}
      controls
      autoPlay
      onError={() => setFailed(true)}
    />
  );
}

function PdfPreview({ item }: { item: PreviewItem }) {
  const { t } = useTranslation('chat');
  const primaryUrl = item.fullUrl ?? item.previewUrl;
  const [frame, setFrame] = useState<{ url?: string; loading: boolean }>({ loading: true });
  useEffect(() => {
    let live = true;
    setFrame({ loading: true });
    resolvePdfFrameUrl({ primaryUrl, fileId: item.fileId, mediaType: 'pdf' }).then(
      (resolved) => live && setFrame({ url: resolved.url, loading: false }),
      () => live && setFrame({ loading: false }),
    );
    return () => {
      live = false;
    };
  }, [primaryUrl, item.fileId]);
  if (frame.loading) return <div className="text-sm text-slate-300">{t('media.pdfLoading')}</div>;
  if (!frame.url) return <div className="text-sm text-slate-300">{t('media.pdfFailed')}</div>;
  const original = safeImageUrl(primaryUrl);
  // WebKit shows a PDF loaded into a frame with its built-in PDF.js viewer; plug-in objects stay
  // refused by the page policy
  return (
    <div className="flex h-full w-full flex-col items-center gap-2">
      <iframe
        data-testid="preview-pdf"
        src={frame.url}
        title={item.name}
        className="min-h-0 w-full flex-1 rounded"
      />
      {original && (
        <a
          href={original}
          target="_blank"
          rel="noopener noreferrer"
          className="text-sm text-sky-300 underline"
        >
          {t('media.openOriginal')}
        </a>
      )}
    </div>
  );
}

/** The first lines of a text, empty lines kept as a space. */
export function previewLines(text: string): string[] {
  const lines = text.split(/\r?\n/).slice(0, TEXT_PREVIEW_LINES);
  if (lines.every((line) => !line.trim())) return [];
  return lines.map((line) => (line === '' ? ' ' : line));
}

function TextPreview({ item }: { item: PreviewItem }) {
  const { t } = useTranslation('chat');
  const state = usePreviewFile(item, 'text', async (response) =>
    previewLines(await response.text()),
  );
  if (state.status === 'loading')
    return <div className="text-sm text-slate-300">{t('media.textLoading')}</div>;
  if (state.status === 'failed')
    return <div className="text-sm text-slate-300">{t('media.textFailed')}</div>;
  if (state.value.length === 0)
    return <div className="text-sm text-slate-300">{t('media.textEmpty')}</div>;
  return (
    <pre
      data-testid="preview-text"
      className="h-full w-full overflow-auto whitespace-pre-wrap bg-white p-4 text-left text-sm text-slate-800"
    >
      {state.value.join('\n')}
    </pre>
  );
}

function DownloadButton({ item }: { item: PreviewItem }) {
  const { t } = useTranslation('chat');
  const queue = downloadQueue();
  const task = useSyncExternalStore(
    (listener) => queue.subscribe(listener),
    () => (item.downloadKey ? JSON.stringify(queue.task(item.downloadKey) ?? null) : 'null'),
  );
  if (!item.download) return null;
  const current = JSON.parse(task) as ReturnType<typeof queue.task> | null;
  const label =
    current?.status === 'downloading' || current?.status === 'queued'
      ? t('media.downloading')
      : current?.status === 'downloaded'
        ? t('media.downloaded')
        : current?.status === 'failed'
          ? t('media.downloadFailed')
          : current?.status === 'cancelled'
            ? t('media.downloadCancelled')
            : t('media.download');
  return (
    <button
      type="button"
      className="rounded px-2 py-1 text-sm hover:bg-white/10"
      onClick={item.download}
      disabled={current?.status === 'downloading'}
    >
      {label}
      {current?.status === 'downloading' && current.progress.percent !== undefined
        ? ` ${Math.round(current.progress.percent)}%`
        : ''}
    </button>
  );
}

export function PreviewDialog() {
  const { t } = useTranslation('chat');
  const item = usePreviewStore((state) => state.item);
  const [rotation, setRotation] = useState(0);
  const [zoom, setZoom] = useState(1);
  const [fullScreen, setFullScreen] = useState(false);
  useEffect(() => {
    setRotation(0);
    setZoom(1);
    setFullScreen(false);
  }, [item]);
  if (!item) return null;
  const title = item.name?.trim() || t(`media.titles.${item.type}`);
  const image = item.type === 'image';
  const button = 'rounded px-2 py-1 text-sm hover:bg-white/10 disabled:opacity-40';
  return (
    <Dialog.Root open onOpenChange={(open) => !open && closePreview()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/60" />
        <Dialog.Content
          data-testid="preview-dialog"
          aria-describedby={undefined}
          className={`fixed z-50 flex flex-col bg-slate-900 text-white shadow-xl ${fullScreen ? 'inset-0' : 'left-1/2 top-1/2 h-[80vh] w-[80vw] -translate-x-1/2 -translate-y-1/2 rounded-lg'}`}
        >
          <div className="flex items-center gap-2 border-b border-white/10 px-3 py-2">
            <Dialog.Title className="min-w-0 flex-1 truncate text-sm font-medium">
              {title}
            </Dialog.Title>
            {image && (
              <>
                <button
                  type="button"
                  className={button}
                  aria-label={t('media.rotateLeft')}
                  onClick={() => setRotation((r) => r - 90)}
                >
                  ⟲
                </button>
                <button
                  type="button"
                  className={button}
                  aria-label={t('media.rotateRight')}
                  onClick={() => setRotation((r) => r + 90)}
                >
                  ⟳
                </button>
                <button
                  type="button"
                  className={button}
                  aria-label={t('media.zoomOut')}
                  disabled={zoom <= ZOOM.min}
                  onClick={() => setZoom((z) => Math.max(ZOOM.min, z - ZOOM.step))}
                >
                  −
                </button>
                <button
                  type="button"
                  className={button}
                  aria-label={t('media.zoomIn')}
                  disabled={zoom >= ZOOM.max}
                  onClick={() => setZoom((z) => Math.min(ZOOM.max, z + ZOOM.step))}
                >
                  +
                </button>
              </>
            )}
            <DownloadButton item={item} />
            <button type="button" className={button} onClick={() => setFullScreen(!fullScreen)}>
              {fullScreen ? t('media.restore') : t('media.fullScreen')}
            </button>
            <button type="button" className={button} onClick={closePreview}>
              {t('media.closePreview')}
            </button>
          </div>
          <div className="flex min-h-0 flex-1 items-center justify-center overflow-auto p-4">
            {image && <ImagePreview key={item.id} item={item} rotation={rotation} zoom={zoom} />}
            {(item.type === 'video' || item.type === 'audio') && (
              <MediaPlayer key={item.id} item={item} />
            )}
            {item.type === 'pdf' && <PdfPreview key={item.id} item={item} />}
            {item.type === 'text' && <TextPreview key={item.id} item={item} />}
            {item.type === 'spreadsheet' && <SheetPreview key={item.id} item={item} />}
            {item.type === 'document' && <DocumentPreview key={item.id} item={item} />}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
