// The colleague reads of the server client.
import { callOperation } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';

export interface ServerEmployee {
  id?: string | null;
  name?: string | null;
  accountId?: string | null;
  tenantId?: string | null;
  channel?: string | null;
  personRoomId?: string | null;
  joinType?: string | null;
  status?: string | null;
  avatarId?: string | null;
  createTime?: number | null;
  updateTime?: number | null;
}

export interface EmployeePage {
  items?: ServerEmployee[] | null;
  hasNextPage?: boolean | null;
  refreshTime?: number | null;
}

export const EMPLOYEE_LIST_FAILED = '取得團隊成員失敗';

export function listTenantEmployees(request: {
  pageSize: number;
  refreshTime: number;
}): Promise<EmployeePage> {
  return callOperation<EmployeePage>(
    operationCatalogue.tenant.tenantEmployeeList,
    { request },
    {
      fallbackText: EMPLOYEE_LIST_FAILED,
    },
  );
}
