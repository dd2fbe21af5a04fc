// The icon of a mini-app: its picture, else the first letter of its name. The avatar id is
// carried on the element for the avatar loader.
import { appListDisplayName } from '../placement';
import type { PexoItem } from '../pexoItem';

export function PexoIcon({ item, size = 32 }: { item: PexoItem; size?: number }) {
  const style = { width: size, height: size };
  if (item.pictureUrl && !item.pictureId) {
    return <img src={item.pictureUrl} alt="" style={style} className="rounded-full object-cover" />;
  }
  return (
    <span
      aria-hidden="true"
      data-avatar-id={item.pictureId ?? ''}
      style={style}
      className="flex shrink-0 items-center justify-center rounded-full bg-slate-300 text-sm text-slate-700"
    >
      {appListDisplayName(item).charAt(0)}
    </span>
  );
}
