// The business operations of the server client, with the refusal rules of each: a refusal (or a
// missing success) raises the server's msg, else the operation's own text.
import { callOperationEnvelope } from '@/api/operationCall';
import type { Envelope } from '@/api/sessionLoss';
import { operationCatalogue } from '@/graphql/catalogue';
import type { ServerBusiness } from './businessMapping';

const ops = operationCatalogue.tasks;

export interface BusinessPage {
  items?: Array<ServerBusiness | null> | null;
  count?: number | null;
  refreshTime?: unknown;
  hasNextPage?: boolean | null;
}

/** The envelope's msg as the error, else the fallback. */
export function refusalError(envelope: Envelope, fallback: string): Error {
  const msg = typeof envelope.msg === 'string' && envelope.msg.trim() ? envelope.msg : fallback;
  return new Error(msg);
}

async function confirmed(
  entry: (typeof ops)[keyof typeof ops],
  variables: Record<string, unknown>,
  fallback: string,
): Promise<void> {
  const envelope = await callOperationEnvelope<unknown>(entry, variables, {
    fallbackText: fallback,
  });
  if (envelope.success !== true || envelope.data !== true) throw refusalError(envelope, fallback);
}

/** What DeleteBusiness answers for a task the server already dissolved. */
export function isAlreadyDissolved(envelope: Envelope): boolean {
  const code = String(envelope.code ?? '').toUpperCase();
  return (
    code.includes('ALREADY') ||
    code.includes('DELETED') ||
    String(envelope.msg ?? '').includes('已解散')
  );
}

export const businessServer = {
  async listPage(request: { pageSize: number; refreshTime?: number }): Promise<BusinessPage> {
    const envelope = await callOperationEnvelope<BusinessPage>(
      ops.listTasks,
      { request },
      { fallbackText: 'BusinessList failed' },
    );
    if (envelope.success === false) throw refusalError(envelope, 'BusinessList failed');
    return envelope.data ?? {};
  },

  async create(request: {
    name: string;
    description: string;
    endTime: number;
    mainRoomId: string;
  }): Promise<ServerBusiness> {
    const envelope = await callOperationEnvelope<ServerBusiness>(
      ops.createTask,
      { request },
      { fallbackText: 'CreateBusiness failed' },
    );
    if (envelope.success === false || !envelope.data) {
      throw refusalError(envelope, 'CreateBusiness failed');
    }
    return envelope.data;
  },

  update(request: Record<string, unknown>): Promise<void> {
    return confirmed(ops.updateTask, { request }, 'UpdateBusiness failed');
  },

  complete(businessId: string): Promise<void> {
    return confirmed(
      ops.completeTask,
      { completeBusinessId: businessId },
      'CompleteBusiness failed',
    );
  },

  async archive(businessId: string): Promise<void> {
    const envelope = await callOperationEnvelope<unknown>(
      ops.deleteTask,
      { deleteBusinessId: businessId },
      { fallbackText: 'DeleteBusiness failed' },
    );
    if (envelope.success === true && envelope.data === true) return;
    if (isAlreadyDissolved(envelope)) return;
    throw refusalError(envelope, 'DeleteBusiness failed');
  },

  async transferOwner(roomId: string, memberId: string): Promise<void> {
    const envelope = await callOperationEnvelope<unknown>(
      ops.transferTaskOwner,
      { request: { roomId, memberId } },
      { fallbackText: '轉移負責人失敗' },
    );
    if (envelope.success !== true || envelope.data === false) {
      throw refusalError(envelope, '轉移負責人失敗');
    }
  },
};

export type BusinessServer = typeof businessServer;
