// The pictures of the people in a call: each avatar id read once through the avatar service.
import { useEffect, useState } from 'react';
import { avatarImageOf } from '@/tenant/avatarImage';

/** The picture of each of `avatarIds` that the avatar service gave, by avatar id. */
export function useAvatarUrls(
  avatarIds: readonly (string | null | undefined)[],
): ReadonlyMap<string, string> {
  const [urls, setUrls] = useState<ReadonlyMap<string, string>>(() => new Map());
  const ids = [...new Set(avatarIds.map((id) => id?.trim() ?? '').filter(Boolean))].sort();
  const key = ids.join('\n');
  useEffect(() => {
    let live = true;
    for (const id of key ? key.split('\n') : []) {
      void avatarImageOf(id).then((url) => {
        if (!live || url === null) return;
        setUrls((known) => (known.get(id) === url ? known : new Map(known).set(id, url)));
      });
    }
    return () => {
      live = false;
    };
  }, [key]);
  return urls;
}
