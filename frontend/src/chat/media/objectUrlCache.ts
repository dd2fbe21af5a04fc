// The page's object URLs of cached media: an ordered map, oldest first, bounded by entry count and
// bytes. Eviction releases the URL; a single entry above the byte limit is kept alone.

export const OBJECT_URL_LIMITS = { entries: 64, bytes: 268435456 };

interface HeldUrl {
  url: string;
  bytes: number;
}

export class ObjectUrlCache {
  private readonly held = new Map<string, HeldUrl>();
  private total = 0;

  constructor(
    private readonly limits = OBJECT_URL_LIMITS,
    private readonly release: (url: string) => void = (url) => URL.revokeObjectURL(url),
  ) {}

  /** The URL under a key; a hit becomes the newest entry. */
  get(key: string): string | undefined {
    const entry = this.held.get(key);
    if (!entry) return undefined;
    this.held.delete(key);
    this.held.set(key, entry);
    return entry.url;
  }

  /** Holds a URL; false (nothing held) for a byte count that is negative or not finite. */
  put(key: string, url: string, bytes: number): boolean {
    if (!Number.isFinite(bytes) || bytes < 0) return false;
    const previous = this.held.get(key);
    if (previous) {
      this.held.delete(key);
      this.total -= previous.bytes;
      if (previous.url !== url) this.release(previous.url);
    }
    this.held.set(key, { url, bytes });
    this.total += bytes;
    while (
      this.held.size > 1 &&
      (this.held.size > this.limits.entries || this.total > this.limits.bytes)
    ) {
      const [oldestKey, oldest] = this.held.entries().next().value as [string, HeldUrl];
      this.held.delete(oldestKey);
      this.total -= oldest.bytes;
      this.release(oldest.url);
    }
    return true;
  }

  /** Drops a key's URL, releasing it. */
  drop(key: string): void {
    const entry = this.held.get(key);
    if (!entry) return;
    this.held.delete(key);
    this.total -= entry.bytes;
    this.release(entry.url);
  }

  clear(): void {
    for (const entry of this.held.values()) this.release(entry.url);
    this.held.clear();
    this.total = 0;
  }

  get size(): number {
    return this.held.size;
  }

  get bytes(): number {
    return this.total;
  }

  has(key: string): boolean {
    return this.held.has(key);
  }
}
