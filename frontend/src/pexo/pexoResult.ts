// Result records of the mini-app protocol.

export interface PexoResult {
  code: string;
  data?: unknown;
  msg?: string;
  [key: string]: unknown;
}

export const PEXO_OK = 'Pexo.OK';

export const ok = (data?: unknown, extra: Record<string, unknown> = {}): PexoResult =>
  data === undefined ? { code: PEXO_OK, ...extra } : { code: PEXO_OK, data, ...extra };

export const failure = (code: string, msg?: string, data?: unknown): PexoResult => {
  const result: PexoResult = { code };
  if (msg !== undefined) result.msg = msg;
  if (data !== undefined) result.data = data;
  return result;
};

export const notSupported = (method: string): PexoResult =>
  failure('Pexo.NotSupport', `${method} is not supported by current host`);

export const needsRoom = (method: string): PexoResult =>
  failure('Pexo.DomainContextMismatch', `${method} requires chat room context`);

export const invalidParams = (msg: string): PexoResult => failure('Pexo.InvalidParams', msg);
