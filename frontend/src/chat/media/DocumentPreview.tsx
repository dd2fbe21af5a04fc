// A Word document as reduced HTML, with a note when the converter could not keep some formatting.
import { useTranslation } from 'react-i18next';
import { convertDocument } from './documentHtml';
import type { PreviewItem } from './previewStore';
import { usePreviewFile } from './usePreviewFile';

export function DocumentPreview({ item }: { item: PreviewItem }) {
  const { t } = useTranslation('chat');
  const state = usePreviewFile(item, 'document', async (response) =>
    convertDocument(await response.arrayBuffer()),
  );
  if (state.status === 'loading')
    return <div className="text-sm text-slate-300">{t('media.documentLoading')}</div>;
  if (state.status === 'failed')
    return <div className="text-sm text-slate-300">{t('media.documentFailed')}</div>;
  return (
    <div className="h-full w-full overflow-auto bg-white p-6 text-left text-slate-800">
      {state.value.hasWarnings && (
        <div className="mb-2 text-xs text-amber-600">{t('media.documentWarnings')}</div>
      )}
      {state.value.html.trim() ? (
        // The HTML is reduced to text, list, table and heading elements without attributes.
        <div
          data-testid="preview-document"
          className="prose"
          dangerouslySetInnerHTML={{ __html: state.value.html }}
        />
      ) : (
        <div data-testid="preview-document">{item.name}</div>
      )}
    </div>
  );
}
