// Test support of the media tests: the secretary signed in against the in-process dev platform,
// a fresh chat with empty trays and upload queue, uploads over fetch, and counted object URLs.
import { vi } from 'vitest';
import type { DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { FetchXhr } from '@/test/fetchXhr';
import { installChat, resetChatInstallForTests } from '../chatStartup';
import { resetChatStores } from '../roomList/scopeReset';
import { signedInSecretary } from '../testSupport';
import { usePendingMediaStore } from './pendingMedia';
import { resetUploadTaskStore } from './uploadTasks';

let objectUrls = 0;

export async function signedInForUploads(platform: DevPlatform): Promise<FakeShell> {
  const shell = await signedInSecretary(platform);
  resetChatStores();
  resetChatInstallForTests();
  resetUploadTaskStore();
  usePendingMediaStore.setState({ byRoom: {}, readingByRoom: {} });
  installChat();
  vi.stubGlobal('XMLHttpRequest', FetchXhr);
  Object.assign(URL, {
    createObjectURL: () => `blob:upload-${(objectUrls += 1)}`,
    revokeObjectURL: () => undefined,
  });
  return shell;
}
