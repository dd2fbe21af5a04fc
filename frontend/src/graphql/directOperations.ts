import { parse, print } from 'graphql';
import { entryFromText, type OperationCatalogueEntry } from './catalogueEntry';
import { operationText } from './operationText';

/** Operations that their callers send with their own text; they have no catalogue key. */
export const DIRECT_OPERATION_NAMES = [
  'AgentStart',
  'AgentStop',
  'TransferStart',
  'TransferMake',
  'TransferRobotMake',
  'TransferCancel',
  'TransferComplete',
  'TransferList',
  'ExecuteProcessAction',
  'ForwardMessage',
  'LineGroupContactList',
  'StickerPackageList',
  'StickerPackageItem',
  'TenantUnreadStatistics',
  'AddFavorite',
  'RemoveFavorite',
  'CreateLabel',
  'UpdateLabel',
  'DeleteLabel',
  'AddObjectToLabel',
  'RemoveObjectFromLabel',
  'VipBindLabelObject',
  'VipUnbindLabelObject',
  'UpdateTenantContact',
] as const;

export type DirectOperationName = (typeof DIRECT_OPERATION_NAMES)[number];

export function directOperationText(name: DirectOperationName): string {
  return print(parse(operationText(name)));
}

const directEntries = new Map<DirectOperationName, OperationCatalogueEntry>();

/** The catalogue-style entry of a direct operation, built once. */
export function directOperationEntry(name: DirectOperationName): OperationCatalogueEntry {
  let entry = directEntries.get(name);
  if (!entry) {
    entry = entryFromText(name, directOperationText(name));
    directEntries.set(name, entry);
  }
  return entry;
}
