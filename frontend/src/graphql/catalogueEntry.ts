import { parse, print, type DocumentNode } from 'graphql';

export interface OperationCatalogueEntry {
  /** Sent as "operationName". */
  readonly operationName: string;
  readonly document: DocumentNode;
  /** The printed document: the text that goes on the wire. */
  readonly query: string;
}

/**
 * An entry whose document is parsed, and printed, on first use: the start builds every entry of
 * the catalogue but sends only a few of them. The catalogue's tests parse every entry.
 */
function lazyEntry(operationName: string, documentOf: () => DocumentNode): OperationCatalogueEntry {
  let document: DocumentNode | undefined;
  let query: string | undefined;
  const parsed = () => (document ??= documentOf());
  return {
    operationName,
    get document() {
      return parsed();
    },
    get query() {
      return (query ??= print(parsed()));
    },
  };
}

export function entryFromDocument(operationName: string, document: DocumentNode): OperationCatalogueEntry {
  return lazyEntry(operationName, () => document);
}

/** The text (or what writes it) is parsed on the entry's first use; a text that does not parse throws there. */
export function entryFromText(operationName: string, text: string | (() => string)): OperationCatalogueEntry {
  return lazyEntry(operationName, () => parse(typeof text === 'string' ? text : text()));
}
