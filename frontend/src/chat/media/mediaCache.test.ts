import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  getCachedMediaBlob,
  getCachedMediaUrl,
  putCachedMedia,
  refreshCachedMediaUrl,
  releaseCachedMediaUrls,
} from './mediaCache';
import { ObjectUrlCache } from './objectUrlCache';
import { stubMediaGlobals } from './mediaGlobals.test-support';

const MiB = 1024 * 1024;

describe('object URL cache', () => {
  it('evicts the least recently used URL at the 65th entry', () => {
    const released: string[] = [];
    const cache = new ObjectUrlCache(undefined, (url) => released.push(url));
    for (let i = 0; i < 64; i += 1) cache.put(`k${i}`, `blob:${i}`, 10);
    expect(cache.get('k0')).toBe('blob:0');
    cache.put('k64', 'blob:64', 10);
    expect(released).toEqual(['blob:1']);
    expect(cache.size).toBe(64);
    expect(cache.has('k0')).toBe(true);
  });

  it('bounds bytes, keeps one oversized entry alone and refuses bad sizes', () => {
    const released: string[] = [];
    const cache = new ObjectUrlCache(undefined, (url) => released.push(url));
    cache.put('a', 'blob:a', 200 * MiB);
    cache.put('b', 'blob:b', 100 * MiB);
    expect(released).toEqual(['blob:a']);
    cache.put('huge', 'blob:huge', 300 * MiB);
    expect(released).toEqual(['blob:a', 'blob:b']);
    expect(cache.size).toBe(1);
    expect(cache.get('huge')).toBe('blob:huge');
    expect(cache.put('neg', 'blob:neg', -1)).toBe(false);
    expect(cache.put('nan', 'blob:nan', Number.NaN)).toBe(false);
    expect(cache.put('inf', 'blob:inf', Infinity)).toBe(false);
    expect(cache.size).toBe(1);
  });

  it('replaces a key, releasing its URL only when it differs', () => {
    const released: string[] = [];
    const cache = new ObjectUrlCache(undefined, (url) => released.push(url));
    cache.put('a', 'blob:1', 5);
    cache.put('a', 'blob:1', 6);
    expect(released).toEqual([]);
    cache.put('a', 'blob:2', 7);
    expect(released).toEqual(['blob:1']);
    expect(cache.bytes).toBe(7);
  });
});

describe('media blob store', () => {
  beforeEach(() => {
    stubMediaGlobals();
  });
  afterEach(() => {
    releaseCachedMediaUrls();
    vi.unstubAllGlobals();
  });

  it('keeps variants apart and serves the held URL until refreshed', async () => {
    const full = new Blob(['full bytes'], { type: 'image/png' });
    const thumb = new Blob(['t'], { type: 'image/jpeg' });
    const fullUrl = await putCachedMedia('file-1', full);
    await putCachedMedia('file-1', thumb, 'thumbnail');
    expect(await getCachedMediaUrl('file-1')).toBe(fullUrl);
    expect((await getCachedMediaBlob('file-1', 'thumbnail'))?.size).toBe(1);
    expect((await getCachedMediaBlob('file-1'))?.size).toBe(full.size);
    const refreshed = await refreshCachedMediaUrl('file-1');
    expect(refreshed).not.toBe(fullUrl);
    expect(await getCachedMediaUrl('file-1')).toBe(refreshed);
    releaseCachedMediaUrls();
    const fromStore = await getCachedMediaUrl('file-1', 'thumbnail');
    expect(fromStore).toMatch(/^blob:media-/);
    expect(await getCachedMediaUrl('missing')).toBeUndefined();
  });

  it('refuses a blank id and an empty blob', async () => {
    await expect(putCachedMedia('  ', new Blob(['x']))).rejects.toThrow('fileId 不可為空');
    await expect(putCachedMedia('f', new Blob([]))).rejects.toThrow('blob 不可為空');
    expect(await getCachedMediaBlob('f')).toBeUndefined();
  });
});
