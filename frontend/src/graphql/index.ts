export { operationCatalogue, LINE_GROUP_LIST_OPERATIONS } from './catalogue';
export type { OperationCatalogue } from './catalogue';
export type { OperationCatalogueEntry } from './catalogueEntry';
export { entryFromDocument, entryFromText } from './catalogueEntry';
export { DIRECT_OPERATION_NAMES, directOperationText } from './directOperations';
export type { DirectOperationName } from './directOperations';
export { operationText, operationsText, rootFieldOf } from './operationText';
export * from './transportOptions';
