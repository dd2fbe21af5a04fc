// One catalogue operation through the GraphQL client: its headers by the transport rules, its
// root field's envelope, and refusals as errors with the server's msg or the caller's text.
import type { OperationCatalogueEntry } from '@/graphql/catalogueEntry';
import { rootFieldOf } from '@/graphql/operationText';
import { CALLER_SUPPRESSED_OPERATIONS, MULTIPART_FILE_ENTRIES, operationHeaders } from '@/graphql/transportOptions';
import { graphqlMultipartRequest, graphqlRequest } from './graphqlClient';
import { envelopeError, throwEnvelopeError, type Envelope } from './sessionLoss';

export interface OperationCallOptions {
  /** Text of a refusal without msg. */
  fallbackText: string;
  /** Headers added to (and overriding) the operation's own. */
  headers?: Record<string, string>;
  /** Files of a multipart operation, in order (the entry name comes from the transport table). */
  files?: readonly Blob[];
}

/** A refusal of an operation whose caller suppresses the forced logout never ends the session. */
function refuse(operationName: string, envelope: Envelope, fallbackText: string): Promise<never> {
  if (CALLER_SUPPRESSED_OPERATIONS.has(operationName)) return Promise.reject(envelopeError(envelope, fallbackText));
  return throwEnvelopeError(envelope, fallbackText);
}

export async function callOperationEnvelope<T>(
  entry: OperationCatalogueEntry,
  variables: Record<string, unknown> | undefined,
  options: OperationCallOptions,
): Promise<Envelope<T>> {
  const { operationName, query } = entry;
  const suppressForceOffline = CALLER_SUPPRESSED_OPERATIONS.has(operationName) || undefined;
  const headers = { ...operationHeaders(operationName), ...options.headers };
  let answer: Record<string, unknown>;
  if (options.files && options.files.length > 0) {
    const base = MULTIPART_FILE_ENTRIES[operationName];
    if (!base) throw new Error(`${operationName} takes no files`);
    const body = new FormData();
    options.files.forEach((file, index) => {
      const name = base.endsWith('.') ? `${base}${index}` : base;
      body.append(name, file, file instanceof File ? file.name : `file-${index}`);
    });
    answer = await graphqlMultipartRequest({ operationName, query, variables, body, suppressForceOffline });
  } else {
    answer = await graphqlRequest({ operationName, query, variables, headers, suppressForceOffline });
  }
  const envelope = answer[rootFieldOf(operationName)] as Envelope<T> | undefined;
  if (!envelope || typeof envelope !== 'object') return refuse(operationName, {}, options.fallbackText);
  return envelope;
}

/** The envelope's data; a refusal, or an answer without data, fails with msg or the fallback text. */
export async function callOperation<T>(
  entry: OperationCatalogueEntry,
  variables: Record<string, unknown> | undefined,
  options: OperationCallOptions,
): Promise<T> {
  const envelope = await callOperationEnvelope<T>(entry, variables, options);
  if (envelope.success === false || envelope.data === undefined || envelope.data === null) {
    return refuse(entry.operationName, envelope, options.fallbackText);
  }
  return envelope.data;
}
