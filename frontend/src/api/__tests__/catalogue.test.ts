import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { buildSchema, Kind, parse, print, validate, type OperationDefinitionNode } from 'graphql';
import { describe, expect, it } from 'vitest';
import { LINE_GROUP_LIST_OPERATIONS, operationCatalogue } from '@/graphql/catalogue';
import { DIRECT_OPERATION_NAMES, directOperationText } from '@/graphql/directOperations';
import { OPERATION_ROWS } from '@/graphql/operationRows';
import { rootFieldOf } from '@/graphql/operationText';
import { RUNTIME_CONFIG_QUERY } from '../runtimeConfig';

// the dev platform's schema; tests run from the front end's folder
const sdl = readFileSync(resolve(process.cwd(), '../tools/dev-platform/schema/platform.graphql'), 'utf8');
const schema = buildSchema(sdl);

interface Case {
  label: string;
  operationName: string;
  query: string;
}

const catalogueCases: Case[] = Object.entries(operationCatalogue).flatMap(([group, entries]) =>
  Object.entries(entries).map(([key, entry]) => ({ label: `${group}.${key}`, operationName: entry.operationName, query: entry.query })),
);
const directCases: Case[] = DIRECT_OPERATION_NAMES.map((name) => ({
  label: `direct ${name}`,
  operationName: name,
  query: directOperationText(name),
}));
const allCases = [...catalogueCases, ...directCases];

// The root field is the operation name with a lower-case first letter; these names already start so.
const LOWER_CASE_NAMES = new Set(['tokenCheck', 'getLessThanSquenceMessages', 'getMoreThanSquenceMessages', 'getBetweenSquenceMessages']);

function definitionOf(query: string, name: string): OperationDefinitionNode {
  const found = parse(query).definitions.find(
    (d): d is OperationDefinitionNode => d.kind === Kind.OPERATION_DEFINITION && d.name?.value === name,
  );
  if (!found) throw new Error(`operation ${name} not defined`);
  return found;
}

describe('operation catalogue', () => {
  it('holds 186 keyed entries and 24 direct operations, 84 queries and 126 mutations in all', () => {
    expect(catalogueCases).toHaveLength(186);
    expect(directCases).toHaveLength(24);
    const names = new Set(allCases.map((c) => c.operationName));
    expect(names.size).toBe(210);
    const kinds = allCases.map((c) => definitionOf(c.query, c.operationName).operation);
    expect(kinds.filter((k) => k === 'query')).toHaveLength(84);
    expect(kinds.filter((k) => k === 'mutation')).toHaveLength(126);
    expect(OPERATION_ROWS).toHaveLength(210);
  });

  it.each(allCases)('$label parses, defines its operation, selects its root field and validates', ({ operationName, query }) => {
    const document = parse(query);
    const definition = definitionOf(query, operationName);
    const rootFields = definition.selectionSet.selections.map((s) => (s.kind === Kind.FIELD ? s.name.value : ''));
    const expected = LOWER_CASE_NAMES.has(operationName) ? operationName : rootFieldOf(operationName);
    expect(rootFields).toEqual([expected]);
    expect(print(parse(query))).toBe(query);
    expect(validate(schema, document).map((e) => e.message)).toEqual([]);
  });

  it('sends the twelve chat-room operations in one LineGroupList document', () => {
    const entry = operationCatalogue.chatRooms.listLineGroupChatRooms;
    expect(entry.operationName).toBe('LineGroupList');
    const names = parse(entry.query)
      .definitions.filter((d): d is OperationDefinitionNode => d.kind === Kind.OPERATION_DEFINITION)
      .map((d) => d.name?.value);
    expect(names).toEqual([...LINE_GROUP_LIST_OPERATIONS]);
  });

  it.each([
    ['RequestLoginOtp', '$requestLoginOtpRequest2: OtpInput'],
    ['LoginWithOtp', '$request: LoginWithOtpRequest!'],
    ['UpdateAccountAvatar', '$input: UpdateAccountAvatarInput!'],
    ['TenantContactDetail', '$request: TenantContactDetailRequest!, $serviceNumberId: String!'],
    ['At', '$roomId: String!, $memberIds: [String!], $atAll: Boolean'],
    ['getBetweenSquenceMessages', '$request: BetweenMessageRequest'],
    ['GetTodoList', '$request: TodoListRequest'],
    ['DeleteTodo', '$id: String!, $roomId: String'],
    ['CreateCall', '$request: CallCreateRequest!'],
    ['PexoListOne', '$supportDevice: PexoSupportDevice'],
  ])('%s declares %s', (name, variables) => {
    const row = OPERATION_ROWS.find((r) => r.name === name);
    const text = (row?.variables ?? []).map(([n, t]) => `$${n}: ${t}`).join(', ');
    expect(text).toBe(variables);
  });

  // What goes on the wire is the printed document: one operation exactly as the server receives
  // it, and the message fragment appended once after the operation that spreads it.
  it('sends the printed text of each operation', () => {
    const sent = (name: string) => allCases.find((c) => c.operationName === name)?.query;
    expect(sent('DeleteTodo')).toBe(
      [
        'mutation DeleteTodo($id: String!, $roomId: String) {',
        '  deleteTodo(id: $id, roomId: $roomId) {',
        '    status',
        '    success',
        '    data',
        '    msg',
        '    code',
        '    timeCost',
        '  }',
        '}',
      ].join('\n'),
    );
    const sendMessage = sent('SendMessage') ?? '';
    expect(sendMessage.startsWith('mutation SendMessage($request: SendMessageRequest!) {\n  sendMessage(request: $request) {')).toBe(true);
    expect(sendMessage.match(/^fragment MessageFields on /gm)).toHaveLength(1);
    expect(sendMessage.indexOf('fragment MessageFields')).toBeGreaterThan(sendMessage.indexOf('...MessageFields'));
  });

  it('validates the web-host text of RuntimeConfig', () => {
    expect(validate(schema, parse(RUNTIME_CONFIG_QUERY)).map((e) => e.message)).toEqual([]);
  });
});
