// Registers the call operations as the `call` namespace of the data facade.
import { dataClient, registerDataClientNamespace } from '@/api/dataClient';
import { createCallService, type CallService } from './callService';

let shared: CallService | null = null;

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    call: CallService;
  }
}

export function callService(): CallService {
  shared ??= createCallService();
  return shared;
}

export function registerCallNamespace(): void {
  registerDataClientNamespace('call', () => callService());
}

/** The facade's `call` namespace. */
export function callNamespace(): CallService {
  return dataClient.call;
}
