import { parse, print, type DocumentNode } from 'graphql';

export interface OperationCatalogueEntry {
  /** Sent as "operationName". */
  readonly operationName: string;
  readonly document: DocumentNode;
  /** The printed document: the text that goes on the wire. */
  readonly query: string;
}

export function entryFromDocument(operationName: string, document: DocumentNode): OperationCatalogueEntry {
  return { operationName, document, query: print(document) };
}

/** Parses the text at once: a text that does not parse stops the module that declares it. */
export function entryFromText(operationName: string, text: string): OperationCatalogueEntry {
  const document = parse(text);
  return { operationName, document, query: print(document) };
}
