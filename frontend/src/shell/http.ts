// The shell's HTTP relay.
import { invokeRequired } from './invoker';
import type { HttpRequest, HttpResponse } from './shellTypes';

export function httpRequest(request: HttpRequest): Promise<HttpResponse> {
  return invokeRequired('http_request', { request });
}
