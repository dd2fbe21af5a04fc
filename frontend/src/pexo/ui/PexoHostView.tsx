// Hosts one mini-app page: a native child web view inside the shell, a frame elsewhere. Both get
// the interface language as `locale`.
import { useTranslation } from 'react-i18next';
import { isDesktopShell } from '@/shell';
import type { PexoItem } from '../pexoItem';
import { ChildWebviewHost } from './ChildWebviewHost';
import { FrameHost } from './FrameHost';

export function PexoHostView({ item, active }: { item: PexoItem; active: boolean }) {
  const { i18n } = useTranslation('pexo');
  const params = { locale: i18n.language };
  return isDesktopShell() ? (
    <ChildWebviewHost item={item} active={active} params={params} />
  ) : (
    <FrameHost item={item} active={active} params={params} />
  );
}
