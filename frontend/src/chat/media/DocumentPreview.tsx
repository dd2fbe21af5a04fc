// A Word document as reduced HTML, with a note when the converter could not keep some formatting.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { convertDocument, type DocumentPreview as Converted } from './documentHtml';
import type { PreviewItem } from './previewStore';
import { useResolvedMediaUrl } from './useResolvedMediaUrl';

type DocumentState =
  { status: 'loading' } | { status: 'failed' } | { status: 'ready'; document: Converted };

export function DocumentPreview({ item }: { item: PreviewItem }) {
  const { t } = useTranslation('chat');
  const resolved = useResolvedMediaUrl({
    primaryUrl: item.fullUrl ?? item.previewUrl,
    fileId: item.fileId,
    mediaType: 'document',
  });
  const [state, setState] = useState<DocumentState>({ status: 'loading' });
  useEffect(() => {
    if (resolved.isLoading) return;
    let live = true;
    if (!resolved.url) {
      setState({ status: 'failed' });
      return;
    }
    fetch(resolved.url)
      .then((response) => {
        if (!response.ok) throw new Error(String(response.status));
        return response.arrayBuffer();
      })
      .then(convertDocument)
      .then((document) => live && setState({ status: 'ready', document }))
      .catch(() => live && setState({ status: 'failed' }));
    return () => {
      live = false;
    };
  }, [resolved.url, resolved.isLoading]);
  if (state.status === 'loading')
    return <div className="text-sm text-slate-300">{t('media.documentLoading')}</div>;
  if (state.status === 'failed')
    return <div className="text-sm text-slate-300">{t('media.documentFailed')}</div>;
  return (
    <div className="h-full w-full overflow-auto bg-white p-6 text-left text-slate-800">
      {state.document.hasWarnings && (
        <div className="mb-2 text-xs text-amber-600">{t('media.documentWarnings')}</div>
      )}
      {state.document.html.trim() ? (
        // The HTML is reduced to text, list, table and heading elements without attributes.
        <div
          data-testid="preview-document"
          className="prose"
          dangerouslySetInnerHTML={{ __html: state.document.html }}
        />
      ) : (
        <div data-testid="preview-document">{item.name}</div>
      )}
    </div>
  );
}
