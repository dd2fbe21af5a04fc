// An app's icon: its http(s) address, else its icon file's image, else a placeholder; a broken
// image falls back to the placeholder.
import { useEffect, useState } from 'react';
import { safeImageUrl } from '@/aicard/cardLinks';
import { avatarImageOf } from '@/tenant/avatarImage';
import type { IntegrationApp } from '../integrationAppModel';

export function AppIcon({
  app,
  name,
  size = 48,
}: {
  app: IntegrationApp;
  name: string;
  size?: number;
}) {
  const direct = safeImageUrl(app.iconUrl);
  const fileId = direct ? '' : (app.iconFileId?.trim() ?? '');
  const [fileImage, setFileImage] = useState<string | null>(null);
  const [broken, setBroken] = useState(false);

  useEffect(() => {
    setBroken(false);
    setFileImage(null);
    if (!fileId) return;
    let live = true;
    void avatarImageOf(fileId).then((url) => live && setFileImage(url));
    return () => {
      live = false;
    };
  }, [fileId, direct]);

  const source = direct ?? fileImage;
  const style = { width: size, height: size };
  if (source && !broken) {
    return (
      <img
        src={source}
        alt=""
        data-icon="image"
        style={style}
        onError={() => setBroken(true)}
        className="shrink-0 rounded-lg object-cover"
      />
    );
  }
  return (
    <span
      aria-hidden="true"
      data-icon="placeholder"
      style={style}
      className="flex shrink-0 items-center justify-center rounded-lg bg-indigo-100 font-semibold text-indigo-700"
    >
      {[...name].slice(0, 1).join('')}
    </span>
  );
}
