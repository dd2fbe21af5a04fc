// The server reads of the task job: business pages, task-room members (with the snapshots of
// removed users) and employees by id.
import { getDbClient } from '@/db/dbLayer';
import { chatTaskPort } from '@/tasks/taskNamespace';
import { businessServer } from '@/tasks/taskServer';
import { memberOperations } from '@/tenant/memberOperations';
import { refreshTasks, type TaskJobServer } from './taskJobs';

export const taskJobServer: TaskJobServer = {
  listPage: (request) => businessServer.listPage(request),
  listRoomMembers: (roomId) =>
    memberOperations.listRoomMembers(roomId, { includeDeletedUserSnapshots: true }),
  employeesByIds: (ids) => memberOperations.employeesByIds(ids),
};

/** The refresh job on the session's database: rooms missing a customer name are fetched. */
export async function refreshSessionTasks(options: { forceFullSync?: boolean } = {}) {
  return refreshTasks(await getDbClient(), taskJobServer, {
    ...options,
    roomItem: chatTaskPort.roomItem,
  });
}
