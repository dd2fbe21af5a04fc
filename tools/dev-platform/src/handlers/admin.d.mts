// Types of the administration state for TypeScript test code that sets it up in-process.
export interface QuotaOverviewState {
  authorized: boolean;
  items: Array<{ code: string; limit: number | null; used: number | null; remaining: number | null }>;
}

export declare function adminData(store: unknown): { quota: QuotaOverviewState };
