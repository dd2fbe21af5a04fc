// Types of the message-kind fixtures, for the front end's tests.
export declare const KINDS_ROOM: string;
export declare const MERGED_ROOM: string;
export declare const TEAM_ROOM: string;
export declare const HOSTILE_TEXTS: readonly string[];
export declare const EVENT_TEXTS: ReadonlyArray<readonly [Record<string, unknown>, Record<string, unknown>, string]>;
