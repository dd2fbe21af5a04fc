// The page's attachment downloads: at most two run and five are held (queued or running) at a
// time; a finished download is recorded for the account and tenant, and a recorded one is shown
// as downloaded without downloading again.
import { createLogger } from '@/lib/logger';
import {
  dropDownloadRecord,
  readDownloadRecords,
  writeDownloadRecord,
  type DownloadScope,
} from './downloadRecords';

const log = createLogger('DownloadQueue');

export const DOWNLOAD_LIMITS = { running: 2, held: 5 };

export type DownloadStatus = 'queued' | 'downloading' | 'downloaded' | 'failed' | 'cancelled';

export interface DownloadProgress {
  loaded: number;
  total?: number;
  percent?: number;
  indeterminate: boolean;
}

export interface DownloadContext {
  signal: AbortSignal;
  onProgress: (loaded: number, total?: number) => void;
}

export type DownloadBody = (context: DownloadContext) => Promise<{ savedPath?: string } | void>;

export interface DownloadRequest {
  key: string;
  fileId?: string;
  fileName: string;
  fileSizeBytes?: number;
  download: DownloadBody;
  open?: (task: DownloadTaskView) => void | Promise<void>;
}

export interface DownloadTaskView {
  key: string;
  fileId?: string;
  fileName: string;
  fileSizeBytes?: number;
  status: DownloadStatus;
  progress: DownloadProgress;
  updatedAt: number;
  savedPath?: string;
  error?: string;
}

interface Task extends DownloadTaskView {
  request: DownloadRequest;
  controller?: AbortController;
  cancelled: boolean;
  /** The key names a message id (records are kept only under file-id or message-id keys). */
  messageKeyed: boolean;
  waiters: Array<() => void>;
}

export type EnqueueAnswer = DownloadStatus | 'rejected';

export type DownloadKind = 'file' | 'image' | 'video';

/** The task key of an attachment: kind and the first non-blank of its identifiers. */
export function downloadKeyOf(
  kind: DownloadKind,
  ids: { fileId?: string; messageId?: string; directUrl?: string; fileName?: string },
): string {
  const first = [ids.fileId, ids.messageId, ids.directUrl, ids.fileName].find((value) =>
    value?.trim(),
  );
  return `${kind}:${first?.trim() ?? 'unknown'}`;
}

const emptyProgress = (): DownloadProgress => ({ loaded: 0, indeterminate: true });

const isAbort = (error: unknown) => {
  const record = error as { name?: unknown; code?: unknown } | null;
  return record?.name === 'AbortError' || record?.code === 'ERR_CANCELED';
};

// Records are kept only under keys naming a file id or a message id, never a URL or a name.
const recordable = (request: DownloadRequest, messageKeyed: boolean) =>
  !!request.fileId?.trim() || messageKeyed;

export class DownloadQueue {
  private readonly tasks = new Map<string, Task>();
  private readonly listeners = new Set<() => void>();
  private scope: DownloadScope = {};
  private snapshotCache: DownloadTaskView[] | null = null;
  private clock: () => number;
  private lastTime = 0;

  constructor(clock: () => number = Date.now) {
    this.clock = clock;
  }

  // Update times only move forward, so "oldest queued" is well defined within one millisecond.
  private now(): number {
    this.lastTime = Math.max(this.clock(), this.lastTime + 1);
    return this.lastTime;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  snapshot(): DownloadTaskView[] {
    this.snapshotCache ??= [...this.tasks.values()].map((task) => this.view(task));
    return this.snapshotCache;
  }

  task(key: string): DownloadTaskView | undefined {
    const task = this.tasks.get(key);
    return task ? this.view(task) : undefined;
  }

  private view(task: Task): DownloadTaskView {
    return {
      key: task.key,
      fileId: task.fileId,
      fileName: task.fileName,
      fileSizeBytes: task.fileSizeBytes,
      status: task.status,
      progress: { ...task.progress },
      updatedAt: task.updatedAt,
      savedPath: task.savedPath,
      error: task.error,
    };
  }

  private changed(): void {
    this.snapshotCache = null;
    for (const listener of this.listeners) listener();
  }

  private heldCount(): number {
    let count = 0;
    for (const task of this.tasks.values())
      if (task.status === 'queued' || task.status === 'downloading') count += 1;
    return count;
  }

  private runningCount(): number {
    let count = 0;
    for (const task of this.tasks.values()) if (task.status === 'downloading') count += 1;
    return count;
  }

  enqueue(request: DownloadRequest, options: { messageKeyed?: boolean } = {}): EnqueueAnswer {
    const existing = this.tasks.get(request.key);
    if (existing && (existing.status === 'queued' || existing.status === 'downloading')) {
      existing.request = { ...existing.request, open: request.open };
      return existing.status;
    }
    const record = readDownloadRecords(this.scope)[request.key];
    if (record) {
      const task = this.newTask(request);
      task.status = 'downloaded';
      task.progress = { loaded: 0, percent: 100, indeterminate: false };
      task.savedPath = record.savedPath;
      task.updatedAt = record.completedAt;
      this.tasks.set(request.key, task);
      this.changed();
      return 'downloaded';
    }
    if (this.heldCount() >= DOWNLOAD_LIMITS.held) return 'rejected';
    const task = this.newTask(request);
    task.messageKeyed = options.messageKeyed ?? false;
    this.tasks.set(request.key, task);
    this.changed();
    this.pump();
    return task.status;
  }

  private newTask(request: DownloadRequest): Task {
    return {
      key: request.key,
      fileId: request.fileId,
      fileName: request.fileName,
      fileSizeBytes: request.fileSizeBytes,
      status: 'queued',
      progress: emptyProgress(),
      updatedAt: this.now(),
      request,
      cancelled: false,
      messageKeyed: false,
      waiters: [],
    };
  }

  private pump(): void {
    while (this.runningCount() < DOWNLOAD_LIMITS.running) {
      const next = [...this.tasks.values()]
        .filter((task) => task.status === 'queued')
        .sort((a, b) => a.updatedAt - b.updatedAt)[0];
      if (!next) return;
      this.start(next);
    }
  }

  private start(task: Task): void {
    const controller = new AbortController();
    task.controller = controller;
    task.status = 'downloading';
    task.progress = emptyProgress();
    task.error = undefined;
    task.updatedAt = this.now();
    this.changed();
    const scope = this.scope;
    const onProgress = (loaded: number, total?: number) => {
      if (this.tasks.get(task.key) !== task || task.status !== 'downloading') return;
      const known = total !== undefined && Number.isFinite(total) && total > 0;
      const percent = known ? Math.min(100, (loaded / total) * 100) : undefined;
      // Progress never moves back.
      if (
        percent !== undefined &&
        task.progress.percent !== undefined &&
        percent < task.progress.percent
      )
        return;
      task.progress = { loaded, total: known ? total : undefined, percent, indeterminate: !known };
      task.updatedAt = this.now();
      this.changed();
    };
    void task.request
      .download({ signal: controller.signal, onProgress })
      .then(
        (result) => {
          if (task.cancelled || controller.signal.aborted || this.tasks.get(task.key) !== task)
            return;
          task.status = 'downloaded';
          task.progress = { ...task.progress, percent: 100, indeterminate: false };
          task.savedPath = result?.savedPath;
          task.updatedAt = this.now();
          if (recordable(task.request, task.messageKeyed))
            writeDownloadRecord(scope, {
              key: task.key,
              fileId: task.fileId,
              fileName: task.fileName,
              savedPath: task.savedPath,
              completedAt: this.clock(),
            });
        },
        (error: unknown) => {
          if (this.tasks.get(task.key) !== task || task.status !== 'downloading') return;
          task.status = task.cancelled || isAbort(error) ? 'cancelled' : 'failed';
          task.error = error instanceof Error ? error.message : String(error);
          task.updatedAt = this.now();
        },
      )
      .finally(() => {
        if (this.tasks.get(task.key) !== task) return;
        const finished = task.status === 'downloaded';
        this.settle(task);
        this.pump();
        if (finished && task.request.open) {
          const view = this.view(task);
          Promise.resolve()
            .then(() => task.request.open?.(view))
            .catch((error: unknown) =>
              log.info('opening a download failed', { key: task.key, error: String(error) }),
            );
        }
      });
  }

  private settle(task: Task): void {
    this.changed();
    const waiters = task.waiters.splice(0);
    for (const waiter of waiters) waiter();
  }

  cancel(key: string): void {
    const task = this.tasks.get(key);
    if (!task || (task.status !== 'queued' && task.status !== 'downloading')) return;
    task.cancelled = true;
    task.controller?.abort();
    task.status = 'cancelled';
    task.updatedAt = this.now();
    this.settle(task);
    this.pump();
  }

  /** Resolves with the task once it is no longer queued or downloading. */
  wait(key: string): Promise<DownloadTaskView | undefined> {
    const task = this.tasks.get(key);
    if (!task || (task.status !== 'queued' && task.status !== 'downloading'))
      return Promise.resolve(this.task(key));
    return new Promise((resolve) => task.waiters.push(() => resolve(this.task(key))));
  }

  /** The record of a key, when this account and tenant downloaded it before. */
  recorded(
    key: string,
    fileName?: string,
    size?: number,
    fileId?: string,
  ): DownloadTaskView | undefined {
    const live = this.tasks.get(key);
    if (live?.status === 'downloaded') return this.view(live);
    const record = readDownloadRecords(this.scope)[key];
    if (!record) return undefined;
    return {
      key,
      fileId: record.fileId ?? fileId,
      fileName: record.fileName || fileName || '',
      fileSizeBytes: size,
      status: 'downloaded',
      progress: { loaded: 0, percent: 100, indeterminate: false },
      updatedAt: record.completedAt,
      savedPath: record.savedPath,
    };
  }

  /** Forgets a record (a saved file that can no longer be opened). */
  forget(key: string): void {
    dropDownloadRecord(this.scope, key);
    const task = this.tasks.get(key);
    if (task && task.status === 'downloaded') {
      this.tasks.delete(key);
      this.changed();
    }
  }

  /** A new account or tenant: every task is cancelled and the queue emptied. */
  setScope(accountId?: string, tenantId?: string): void {
    if (this.scope.accountId === accountId && this.scope.tenantId === tenantId) return;
    for (const task of this.tasks.values()) {
      task.cancelled = true;
      task.controller?.abort();
      const waiters = task.waiters.splice(0);
      for (const waiter of waiters) waiter();
    }
    this.tasks.clear();
    this.scope = { accountId, tenantId };
    this.changed();
  }
}

const queue = new DownloadQueue();

export const downloadQueue = () => queue;

export const enqueueDownload = (request: DownloadRequest, options?: { messageKeyed?: boolean }) =>
  queue.enqueue(request, options);
export const cancelDownload = (key: string) => queue.cancel(key);
export const waitForDownload = (key: string) => queue.wait(key);
export const getRecordedDownload = (
  key: string,
  fileName?: string,
  size?: number,
  fileId?: string,
) => queue.recorded(key, fileName, size, fileId);
export const setDownloadScope = (accountId?: string, tenantId?: string) =>
  queue.setScope(accountId, tenantId);
