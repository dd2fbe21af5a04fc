// Wires the media layer into the page: bubbles resolve through it, downloads follow the signed-in
// account and tenant, and the page's object URLs are released at logout.
import { useAuthStore } from '@/auth/authStore';
import { registerSessionPart } from '@/session/accountSession';
import { useTenantStore } from '@/tenant/tenantStore';
import { messageMedia, setMessageMedia } from '../messages/mediaSeam';
import { setDownloadScope } from './downloadQueue';
import { releaseCachedMediaUrls } from './mediaCache';
import { createMessageMediaLayer } from './messageMediaLayer';
import { createUploadMediaLayer } from '../uploads/uploadMediaLayer';

let installed = false;

function followScope(): void {
  const accountId = useAuthStore.getState().user?.id ?? undefined;
  const tenantId = useTenantStore.getState().context?.currentTenantId ?? undefined;
  setDownloadScope(accountId, tenantId);
}

export function installMedia(): void {
  if (installed) return;
  installed = true;
  setMessageMedia(createUploadMediaLayer(createMessageMediaLayer(messageMedia())));
  followScope();
  useAuthStore.subscribe(followScope);
  useTenantStore.subscribe(followScope);
  registerSessionPart({ name: 'media URLs', ends: ['sign-out'], drop: releaseCachedMediaUrls });
}
