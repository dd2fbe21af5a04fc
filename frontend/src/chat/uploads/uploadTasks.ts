// The page's upload tasks, shared by all chat windows: one upload runs at a time and at most nine
// are queued or uploading together. Each start of a task takes a new run number; progress,
// dimension and "sending" updates name their run and are ignored once it is stale.
import { createLogger } from '@/lib/logger';
import { createRunningWork } from '@/lib/runningWork';
import { registerSessionPart } from '@/session/accountSession';

const log = createLogger('UploadTasks');

export const UPLOAD_LIMITS = { held: 9 };

export type UploadKind = 'image' | 'video' | 'file';
export type UploadStatus = 'queued' | 'uploading' | 'sending' | 'uploaded' | 'failed' | 'cancelled';

export interface UploadProgress {
  loaded: number;
  total: number;
  percent: number;
  indeterminate: boolean;
}

export interface UploadSize {
  width?: number;
  height?: number;
}

export interface UploadRunContext {
  run: number;
  signal: AbortSignal;
}

/** The work of one task: upload, then send; a throw fails it (an abort cancels it). */
export type UploadBody = (context: UploadRunContext) => Promise<void>;

export interface UploadTaskRequest {
  key: string;
  roomId: string;
  fileName: string;
  fileSizeBytes: number;
  mimeType: string;
  kind: UploadKind;
  previewUrl?: string;
  posterUrl?: string;
  width?: number;
  height?: number;
  upload: UploadBody;
}

export interface UploadTask extends Omit<UploadTaskRequest, 'upload'> {
  status: UploadStatus;
  progress: UploadProgress;
  updatedAt: number;
  error?: string;
}

export type EnqueuedUpload = UploadTask | (Omit<UploadTask, 'status'> & { status: 'rejected' });

export interface UploadTasksSnapshot {
  revision: number;
  tasks: readonly UploadTask[];
}

interface Entry {
  task: UploadTask;
  upload: UploadBody;
  run: number;
  controller?: AbortController;
}

export const DEFAULT_FILE_TYPE = 'application/octet-stream';
/** A task is listed as a message with this id prefix in front of its key. */
export const UPLOAD_MESSAGE_PREFIX = 'uploading-';

export const uploadKeyOfMessage = (message: { id: string }): string | undefined =>
  message.id.startsWith(UPLOAD_MESSAGE_PREFIX)
    ? message.id.slice(UPLOAD_MESSAGE_PREFIX.length)
    : undefined;

const randomPart = () => Math.random().toString(36).slice(2, 8).padEnd(6, '0');

/** A new task key for a room: "chat-upload-" + room id + "-" + milliseconds + "-" + 6 characters. */
export const uploadTaskKey = (roomId: string, now: number = Date.now()) =>
  `chat-upload-${roomId}-${now}-${randomPart()}`;

const positiveWhole = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.round(value) : undefined;

export const isAbortError = (error: unknown): boolean => {
  const record = error as { name?: unknown; code?: unknown } | null;
  return record?.name === 'AbortError' || record?.code === 'ERR_CANCELED';
};

const errorText = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : '';

const isHeld = (status: UploadStatus) => status === 'queued' || status === 'uploading';
const isRunning = (status: UploadStatus) => status === 'uploading' || status === 'sending';

const startProgress = (total: number): UploadProgress => ({
  loaded: 0,
  total,
  percent: 0,
  indeterminate: true,
});

export class UploadTaskStore {
  private readonly entries = new Map<string, Entry>();
  private readonly listeners = new Set<() => void>();
  private revision = 0;
  private runs = 0;
  private lastTime = 0;
  private snapshotCache: UploadTasksSnapshot | null = null;
  /** Every run's work, cancelled or not, until it has settled. */
  private readonly bodies = createRunningWork();

  constructor(
    private readonly clock: () => number = Date.now,
    private readonly release: (url: string) => void = (url) => URL.revokeObjectURL(url),
  ) {}

  // Update times only move forward, so "oldest queued" is well defined within one millisecond.
  private now(): number {
    this.lastTime = Math.max(this.clock(), this.lastTime + 1);
    return this.lastTime;
  }

  private changed(): void {
    this.revision += 1;
    this.snapshotCache = null;
    for (const listener of this.listeners) listener();
  }

  private patch(entry: Entry, patch: Partial<UploadTask>): void {
    entry.task = { ...entry.task, ...patch };
    this.changed();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  snapshot(): UploadTasksSnapshot {
    this.snapshotCache ??= {
      revision: this.revision,
      tasks: [...this.entries.values()].map((entry) => entry.task),
    };
    return this.snapshotCache;
  }

  task(key: string): UploadTask | undefined {
    return this.entries.get(key)?.task;
  }

  private heldCount(): number {
    let count = 0;
    for (const entry of this.entries.values()) if (isHeld(entry.task.status)) count += 1;
    return count;
  }

  private somethingRuns(): boolean {
    for (const entry of this.entries.values()) if (isRunning(entry.task.status)) return true;
    return false;
  }

  enqueue(request: UploadTaskRequest): EnqueuedUpload {
    const existing = this.entries.get(request.key);
    if (existing && isHeld(existing.task.status)) return existing.task;
    const { upload, ...fields } = request;
    const task: UploadTask = {
      ...fields,
      width: positiveWhole(request.width),
      height: positiveWhole(request.height),
      status: 'queued',
      progress: startProgress(request.fileSizeBytes),
      updatedAt: this.now(),
    };
    if (this.heldCount() >= UPLOAD_LIMITS.held) return { ...task, status: 'rejected' };
    if (existing) this.releaseUrls(existing.task, task);
    const entry: Entry = { task, upload, run: 0 };
    this.entries.set(request.key, entry);
    if (this.somethingRuns()) this.changed();
    else this.start(entry);
    return entry.task;
  }

  private start(entry: Entry): void {
    this.runs += 1;
    const run = this.runs;
    const controller = new AbortController();
    entry.run = run;
    entry.controller = controller;
    this.patch(entry, {
      status: 'uploading',
      progress: startProgress(entry.task.fileSizeBytes),
      updatedAt: this.now(),
      error: undefined,
    });
    const key = entry.task.key;
    let body: Promise<void>;
    try {
      body = entry.upload({ run, signal: controller.signal });
    } catch (error) {
      body = Promise.reject(error);
    }
    this.bodies.track(body).then(
      () => this.finish(key, run, null),
      (error: unknown) => this.finish(key, run, error ?? new Error('')),
    );
  }

  /** Resolves once the work of every run started so far has settled, a cancelled run's too. */
  whenIdle(): Promise<void> {
    return this.bodies.whenIdle();
  }

  private current(key: string, run: number): Entry | undefined {
    const entry = this.entries.get(key);
    return entry && entry.run === run ? entry : undefined;
  }

  private finish(key: string, run: number, error: unknown): void {
    const entry = this.current(key, run);
    if (entry && isRunning(entry.task.status)) {
      entry.controller = undefined;
      if (error === null) {
        this.patch(entry, {
          status: 'uploaded',
          progress: { ...entry.task.progress, percent: 100, indeterminate: false },
          updatedAt: this.now(),
        });
      } else {
        const aborted = isAbortError(error);
        this.patch(entry, {
          status: aborted ? 'cancelled' : 'failed',
          error: aborted ? undefined : errorText(error),
          updatedAt: this.now(),
        });
        if (!aborted) log.warn('upload failed', { key, error: errorText(error) });
      }
    }
    this.pump();
  }

  private pump(): void {
    if (this.somethingRuns()) return;
    const next = [...this.entries.values()]
      .filter((entry) => entry.task.status === 'queued')
      .sort((a, b) => a.task.updatedAt - b.task.updatedAt)[0];
    if (next) this.start(next);
  }

  /** Progress of a run; percent and loaded never move backwards. */
  progress(key: string, run: number, loaded: number, total?: number): void {
    const entry = this.current(key, run);
    if (!entry || entry.task.status !== 'uploading') return;
    const known = total !== undefined && total > 0 ? total : entry.task.progress.total;
    const before = entry.task.progress;
    const nextLoaded = Math.max(before.loaded, Math.max(0, loaded));
    const percent =
      known > 0 ? Math.min(100, Math.round((nextLoaded / known) * 100)) : before.percent;
    this.patch(entry, {
      progress: {
        loaded: nextLoaded,
        total: known,
        percent: Math.max(before.percent, percent),
        indeterminate: known <= 0,
      },
      updatedAt: entry.task.updatedAt,
    });
  }

  setDimensions(key: string, size: UploadSize, run: number): void {
    const entry = this.current(key, run);
    if (!entry || !isRunning(entry.task.status)) return;
    const width = positiveWhole(size.width);
    const height = positiveWhole(size.height);
    if (!width || !height) return;
    this.patch(entry, { width, height });
  }

  /** Whether the run is still current and uploading; it then becomes "sending". */
  markSending(key: string, size: UploadSize, run: number): boolean {
    const entry = this.current(key, run);
    if (!entry || entry.task.status !== 'uploading') return false;
    const width = positiveWhole(size.width) ?? entry.task.width;
    const height = positiveWhole(size.height) ?? entry.task.height;
    this.patch(entry, {
      status: 'sending',
      width,
      height,
      progress: { ...entry.task.progress, percent: 100, indeterminate: false },
    });
    return true;
  }

  cancel(key: string): void {
    const entry = this.entries.get(key);
    if (!entry || !(isHeld(entry.task.status) || entry.task.status === 'sending')) return;
    const controller = entry.controller;
    entry.controller = undefined;
    entry.run = 0;
    this.patch(entry, { status: 'cancelled', updatedAt: this.now() });
    controller?.abort();
    this.pump();
  }

  remove(key: string): void {
    const entry = this.entries.get(key);
    if (!entry) return;
    const controller = entry.controller;
    this.entries.delete(key);
    entry.run = 0;
    this.releaseUrls(entry.task);
    this.changed();
    controller?.abort();
    this.pump();
  }

  /** Lets every task go: the running ones are aborted and every page-local preview released. */
  clear(): void {
    const entries = [...this.entries.values()];
    if (entries.length === 0) return;
    this.entries.clear();
    for (const entry of entries) {
      const controller = entry.controller;
      entry.controller = undefined;
      entry.run = 0;
      this.releaseUrls(entry.task);
      controller?.abort();
    }
    this.changed();
  }

  /** Starts a failed or cancelled task again, or queues it behind the running one. */
  retry(key: string): boolean {
    const entry = this.entries.get(key);
    if (!entry || (entry.task.status !== 'failed' && entry.task.status !== 'cancelled'))
      return false;
    if (this.heldCount() >= UPLOAD_LIMITS.held) return false;
    if (this.somethingRuns()) {
      entry.run = 0;
      this.patch(entry, {
        status: 'queued',
        progress: startProgress(entry.task.fileSizeBytes),
        updatedAt: this.now(),
        error: undefined,
      });
    } else this.start(entry);
    return true;
  }

  // a page-local preview is released with its task (a replacement keeping the URL keeps it)
  private releaseUrls(task: UploadTask, keeping?: UploadTask): void {
    for (const url of [task.previewUrl, task.posterUrl]) {
      if (!url?.startsWith('blob:')) continue;
      if (keeping && (keeping.previewUrl === url || keeping.posterUrl === url)) continue;
      try {
        this.release(url);
      } catch (error) {
        log.warn('preview URL not released', errorText(error));
      }
    }
  }
}

let store = new UploadTaskStore();

/** The page's store; tests put a fresh one in place. */
export const uploadTaskStore = () => store;
export function resetUploadTaskStore(next: UploadTaskStore = new UploadTaskStore()): void {
  store = next;
}

// the uploads go to the account's rooms: none goes on once it has signed out
registerSessionPart({ name: 'uploads', ends: ['sign-out'], drop: () => store.clear() });

export const enqueueUploadTask = (request: UploadTaskRequest) => store.enqueue(request);
export const cancelUploadTask = (key: string) => store.cancel(key);
export const removeUploadTask = (key: string) => store.remove(key);
export const retryUploadTask = (key: string) => store.retry(key);
export const setUploadTaskDimensions = (key: string, size: UploadSize, run: number) =>
  store.setDimensions(key, size, run);
export const markUploadTaskSending = (key: string, size: UploadSize, run: number) =>
  store.markSending(key, size, run);
export const updateUploadTaskProgress = (
  key: string,
  run: number,
  loaded: number,
  total?: number,
) => store.progress(key, run, loaded, total);
export const subscribeUploadTasks = (listener: () => void) => store.subscribe(listener);
export const getUploadTasksSnapshot = () => store.snapshot();
export const whenUploadsIdle = () => store.whenIdle();
