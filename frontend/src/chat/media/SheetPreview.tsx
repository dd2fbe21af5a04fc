// A spreadsheet's first sheet as a table: ".xls" through the legacy reader, others as open XML.
import { useTranslation } from 'react-i18next';
import type { PreviewItem } from './previewStore';
import { readLegacyWorkbook } from './sheets/legacyWorkbook';
import { readOpenXmlWorkbook } from './sheets/openXmlWorkbook';
import type { SheetPreview as Sheet } from './sheets/sheetLimits';
import { usePreviewFile } from './usePreviewFile';

/** Reads a workbook's bytes by the file's name. */
export function readWorkbook(bytes: Uint8Array, fileName: string): Sheet {
  const name = fileName.trim().toLowerCase();
  return name.endsWith('.xls') ? readLegacyWorkbook(bytes, fileName) : readOpenXmlWorkbook(bytes);
}

export function SheetPreview({ item }: { item: PreviewItem }) {
  const { t } = useTranslation('chat');
  const state = usePreviewFile(item, 'spreadsheet', async (response) =>
    readWorkbook(new Uint8Array(await response.arrayBuffer()), item.name ?? ''),
  );
  if (state.status === 'loading')
    return <div className="text-sm text-slate-300">{t('media.sheetLoading')}</div>;
  if (state.status === 'failed')
    return <div className="text-sm text-slate-300">{t('media.sheetFailed')}</div>;
  if (state.value.rows.length === 0)
    return <div className="text-sm text-slate-300">{t('media.sheetEmpty')}</div>;
  return (
    <div
      data-testid="preview-sheet"
      className="h-full w-full overflow-auto bg-white p-2 text-left text-slate-800"
    >
      <div className="mb-1 text-xs font-medium text-slate-500">{state.value.sheetName}</div>
      <table className="border-collapse text-xs">
        <tbody>
          {state.value.rows.map((row, rowIndex) => (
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
