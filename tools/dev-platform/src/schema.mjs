import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildSchema } from 'graphql';

export const SCHEMA_PATH = join(dirname(fileURLToPath(import.meta.url)), '..', 'schema', 'platform.graphql');
export const schemaText = readFileSync(SCHEMA_PATH, 'utf8');
export const schema = buildSchema(schemaText);
