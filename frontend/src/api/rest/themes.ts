import { apiClient } from '../apiClient';
import { SESSION_INVALID } from '../errors';
import { isSessionLossError, throwEnvelopeError, type Envelope } from '../sessionLoss';

export const THEME_LIST_PATH = '/base/theme/v1/list';
export const THEME_ITEM_PATH = '/base/theme/v1/item/';

export interface ThemeSummary {
  id: string;
  name: string;
  [key: string]: unknown;
}

async function checked<T>(envelope: Envelope<T>): Promise<Envelope<T>> {
  if (envelope && isSessionLossError(envelope)) await throwEnvelopeError(envelope, SESSION_INVALID);
  return envelope;
}

export async function listThemes(): Promise<ThemeSummary[]> {
  const envelope = await checked(
    await apiClient().post<Envelope<{ items?: unknown[] }>>(THEME_LIST_PATH, {
      pageIndex: 0,
      pageSize: 50,
      key: '',
      direction: 'desc',
      refreshTime: 0,
    }),
  );
  const items = envelope?.data?.items ?? [];
  return items.filter((item): item is ThemeSummary => {
    const record = item as Record<string, unknown> | null;
    return Boolean(record?.id) && Boolean(record?.name);
  });
}

export async function getTheme<T = Record<string, unknown>>(themeId: string): Promise<T | undefined> {
  if (!themeId.trim()) return undefined;
  const envelope = await checked(await apiClient().post<Envelope<T>>(`${THEME_ITEM_PATH}${encodeURIComponent(themeId)}`, {}));
  return envelope?.data;
}
