// The page's XMLHttpRequest under the test runner, carried by the (stubbed) global fetch so that
// uploads with progress reach the in-process dev platform. Upload progress is reported once the
// body is sent, as a fast local link does.
export class FetchXhr {
  status = 0;
  statusText = '';
  responseText = '';
  upload: { onprogress: ((event: ProgressEvent) => void) | null } = { onprogress: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  private method = 'GET';
  private url = '';
  private headers: Record<string, string> = {};
  private controller = new AbortController();

  open(method: string, url: string): void {
    this.method = method;
    this.url = url;
  }

  setRequestHeader(name: string, value: string): void {
    this.headers[name] = value;
  }

  abort(): void {
    this.controller.abort();
  }

  send(body?: BodyInit | null): void {
    const size = body instanceof FormData ? sizeOf(body) : 0;
    globalThis
      .fetch(this.url, {
        method: this.method,
        headers: this.headers,
        body,
        signal: this.controller.signal,
      })
      .then(async (response) => {
        this.upload.onprogress?.({
          lengthComputable: true,
          loaded: size,
          total: size,
        } as ProgressEvent);
        this.status = response.status;
        this.statusText = response.statusText;
        this.responseText = await response.text();
        this.onload?.();
      })
      .catch(() => (this.controller.signal.aborted ? this.onabort?.() : this.onerror?.()));
  }
}

function sizeOf(form: FormData): number {
  let size = 0;
  for (const [, value] of form.entries())
    size += typeof value === 'string' ? value.length : value.size;
  return size;
}
