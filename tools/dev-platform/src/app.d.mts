// Types of the dev platform's entry for TypeScript test code that starts it in-process.
export declare const DEFAULT_PORT: number;

export interface DevPlatform {
  url: string;
  port: number;
  close(): Promise<void>;
}

export declare function startDevPlatform(options?: { port?: number }): Promise<DevPlatform>;
