import { ServerError, statusFailureText } from '../errors';
import { checkAfterUnauthorized, fetchWithCommonHeaders, waitForSessionGuard } from './guardedFetch';

export const STICKER_PACKAGE_PATH = '/base/sticker/package/v1/download';

/** The package's ZIP archive as bytes. */
export async function downloadStickerPackage(packageId: string): Promise<Uint8Array> {
  const id = (packageId ?? '').trim();
  if (!id) throw new ServerError('貼圖包 ID 不可為空');
  await waitForSessionGuard();
  const response = await fetchWithCommonHeaders(`${STICKER_PACKAGE_PATH}/${encodeURIComponent(id)}`, { method: 'POST' });
  if (!response.ok) {
    await checkAfterUnauthorized(response);
    throw new ServerError(statusFailureText('下載貼圖包失敗：', response.status, response.statusText, await response.text()), { status: response.status });
  }
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (bytes.length === 0) throw new ServerError('下載貼圖包失敗：空內容');
  return bytes;
}

