// Avatar pictures the avatar service answers beyond the catalogue's icons: set through the
// control paths, kept per store.
const byStore = new WeakMap();

/** A 2×2 PNG, red on the left and blue on the right. */
export const AVATAR_PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4zwAE/xkgFAAb8gP91pbyKwAAAABJRU5ErkJggg==';

function imagesOf(store) {
  if (!byStore.has(store)) byStore.set(store, new Map());
  return byStore.get(store);
}

export function setAvatarImage(store, avatarId, dataUrl = AVATAR_PNG) {
  imagesOf(store).set(avatarId, dataUrl);
}

/** The picture of an avatar id, else null. */
export function avatarImageOf(store, avatarId) {
  return imagesOf(store).get(avatarId) ?? null;
}
