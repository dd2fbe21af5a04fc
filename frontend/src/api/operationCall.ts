// One catalogue operation through the GraphQL client: its headers by the transport rules, its
// root field's envelope, and refusals as errors with the server's msg or the caller's text.
import { entryFromText, type OperationCatalogueEntry } from '@/graphql/catalogueEntry';
import { repeatedFieldAlias, repeatedOperationText, rootFieldOf } from '@/graphql/operationText';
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

const repeatedEntries = new Map<string, OperationCatalogueEntry>();

function repeatedEntry(operationName: string, count: number): OperationCatalogueEntry {
  const key = `${operationName}\u0000${count}`;
  let entry = repeatedEntries.get(key);
  if (!entry) {
    entry = entryFromText(operationName, repeatedOperationText(operationName, count));
    repeatedEntries.set(key, entry);
  }
  return entry;
}

/**
 * One operation asked for several variable sets in a single request, its root field aliased once
 * per set; answers each set's envelope in order (an empty one where the answer has none, for the
 * caller to refuse). A request that fails as a whole rejects.
 */
export async function callOperationEnvelopes<T>(
  operationName: string,
  variableSets: readonly Record<string, unknown>[],
): Promise<Array<Envelope<T>>> {
  if (variableSets.length === 0) return [];
  const { query } = repeatedEntry(operationName, variableSets.length);
  const variables: Record<string, unknown> = {};
  variableSets.forEach((set, index) => {
    for (const [name, value] of Object.entries(set)) variables[`${name}${index}`] = value;
  });
  const answer = await graphqlRequest<Record<string, unknown>>({
    operationName,
    query,
    variables,
    headers: operationHeaders(operationName),
    suppressForceOffline: CALLER_SUPPRESSED_OPERATIONS.has(operationName) || undefined,
  });
  return variableSets.map((_, index) => {
    const envelope = answer[repeatedFieldAlias(index)];
    return envelope && typeof envelope === 'object' ? (envelope as Envelope<T>) : {};
  });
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
