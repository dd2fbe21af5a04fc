// The page globals the media cache needs under the test runner: the runtime's own Blob (the
// database keeps blobs by structured clone) and object URLs, numbered per call.
import { Blob as NodeBlob } from 'node:buffer';
import { vi } from 'vitest';

let next = 0;

export function stubMediaGlobals(prefix = 'media'): void {
  vi.stubGlobal('Blob', NodeBlob);
  vi.stubGlobal(
    'URL',
    Object.assign(URL, {
      createObjectURL: () => `blob:${prefix}-${(next += 1)}`,
      revokeObjectURL: () => undefined,
    }),
  );
}
