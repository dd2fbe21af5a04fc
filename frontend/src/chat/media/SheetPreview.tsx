// A spreadsheet's first sheet as a table: ".xls" through the legacy reader, others as open XML.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { PreviewItem } from './previewStore';
import { readLegacyWorkbook } from './sheets/legacyWorkbook';
import { readOpenXmlWorkbook } from './sheets/openXmlWorkbook';
import type { SheetPreview as Sheet } from './sheets/sheetLimits';
import { useResolvedMediaUrl } from './useResolvedMediaUrl';

type SheetState = { status: 'loading' } | { status: 'failed' } | { status: 'ready'; sheet: Sheet };

/** Reads a workbook's bytes by the file's name. */
export function readWorkbook(bytes: Uint8Array, fileName: string): Sheet {
  const name = fileName.trim().toLowerCase();
  return name.endsWith('.xls') ? readLegacyWorkbook(bytes, fileName) : readOpenXmlWorkbook(bytes);
}

export function SheetPreview({ item }: { item: PreviewItem }) {
  const { t } = useTranslation('chat');
  const resolved = useResolvedMediaUrl({
    primaryUrl: item.fullUrl ?? item.previewUrl,
    fileId: item.fileId,
    mediaType: 'spreadsheet',
  });
  const [state, setState] = useState<SheetState>({ status: 'loading' });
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
      .then((buffer) => {
        if (live)
          setState({
            status: 'ready',
            sheet: readWorkbook(new Uint8Array(buffer), item.name ?? ''),
          });
      })
      .catch(() => live && setState({ status: 'failed' }));
    return () => {
      live = false;
    };
  }, [resolved.url, resolved.isLoading, item.name]);
  if (state.status === 'loading')
    return <div className="text-sm text-slate-300">{t('media.sheetLoading')}</div>;
  if (state.status === 'failed')
    return <div className="text-sm text-slate-300">{t('media.sheetFailed')}</div>;
  if (state.sheet.rows.length === 0)
    return <div className="text-sm text-slate-300">{t('media.sheetEmpty')}</div>;
  return (
    <div
      data-testid="preview-sheet"
      className="h-full w-full overflow-auto bg-white p-2 text-left text-slate-800"
    >
      <div className="mb-1 text-xs font-medium text-slate-500">{state.sheet.sheetName}</div>
      <table className="border-collapse text-xs">
        <tbody>
          {state.sheet.rows.map((row, rowIndex) => (
            <tr key={rowIndex}>
              {row.map((cell, column) => (
                <td key={column} className="border px-2 py-0.5">
                  {cell}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
