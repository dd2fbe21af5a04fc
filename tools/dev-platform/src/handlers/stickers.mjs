// Sticker packages: the list, one package's details, and the package archive the REST path
// serves (the committed fixture, built by scripts/build-sticker-package.mjs).
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Refusal } from '../refusal.mjs';

export const STICKER_PACKAGES = [
  {
    id: 'pkg-demo-1',
    name: '示範貼圖',
    iconId: 'file-sticker-icon-1',
    stickers: [
      { id: 'stk-smile', fileId: 'file-stk-smile', packageId: 'pkg-demo-1' },
      { id: 'stk-wave', fileId: 'file-stk-wave', packageId: 'pkg-demo-1' },
      { id: 'stk-heart', fileId: 'file-stk-heart', packageId: 'pkg-demo-1' },
      { id: 'stk-missing', fileId: 'file-stk-missing', packageId: 'pkg-demo-1' },
      { id: 'stk-no-file', fileId: null, packageId: 'pkg-demo-1' },
    ],
  },
  { id: 'pkg-demo-empty', name: null, iconId: null, stickers: [] },
];

const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'fixtures');
const ARCHIVES = { 'pkg-demo-1': join(FIXTURES, 'sticker-package.zip') };

/** The archive of a package, or null when the package has none. */
export function stickerArchiveOf(id) {
  const file = ARCHIVES[id];
  return file ? readFileSync(file) : null;
}

export const stickerHandlers = {
  StickerPackageList() {
    return { items: [...STICKER_PACKAGES.map(({ id, name, iconId }) => ({ id, name, iconId, stickers: null })), { id: null, name: 'no id' }] };
  },
  StickerPackageItem({ request }) {
    const found = STICKER_PACKAGES.find((entry) => entry.id === request?.id);
    if (!found) throw new Refusal('貼圖包不存在', { code: 'STICKER_PACKAGE_NOT_FOUND' });
    return found;
  },
};
