// Types of the dev platform's entry for TypeScript test code that starts it in-process.
export declare const DEFAULT_PORT: number;

export interface DevPlatform {
  url: string;
  port: number;
  /** The in-memory data; pass it to a new start to restart with the same data. */
  store: unknown;
  close(): Promise<void>;
}

export declare function startDevPlatform(options?: { port?: number; store?: unknown }): Promise<DevPlatform>;
