import { describe, expect, it } from 'vitest';
import { buildMultipartForm, filePathOf, pathExists, withoutFiles } from '../multipartForm';

describe('multipart form', () => {
  const file = new File(['a'], 'a.png');
  const variables = { request: { file, fileItems: [file, file], headerImage: null }, input: { file } };

  it.each([
    ['request.file', true],
    ['request.fileItems.1', true],
    ['request.fileItems.2', false],
    ['request.fileItems.x', false],
    ['request.headerImage', true],
    ['nothing.here', false],
  ])('path %s exists: %s', (path, expected) => expect(pathExists(variables, path)).toBe(expected));

  it.each([
    ['request.file', 'variables.request.file'],
    ['input.file', 'variables.input.file'],
    ['file', 'variables.request.file'],
    ['fileItems.0', 'variables.request.fileItems.0'],
    ['unknown', 'variables.unknown'],
  ])('form entry %s maps to %s', (entry, path) => expect(filePathOf(entry, variables)).toBe(path));

  it('replaces every file by null at any depth', () => {
    expect(withoutFiles(variables)).toEqual({
      request: { file: null, fileItems: [null, null], headerImage: null },
      input: { file: null },
    });
  });

  it('writes operations, then map and the files under their index names', () => {
    const body = new FormData();
    body.append('request.fileItems.0', file);
    body.append('request.fileItems.1', file);
    const form = buildMultipartForm({ operationName: 'BaseRepair', query: 'q', variables, body });
    expect([...form.keys()]).toEqual(['operations', 'map', '0', '1']);
    expect(JSON.parse(String(form.get('map')))).toEqual({
      '0': ['variables.request.fileItems.0'],
      '1': ['variables.request.fileItems.1'],
    });
    expect(JSON.parse(String(form.get('operations')))).toMatchObject({ query: 'q', operationName: 'BaseRepair' });
  });

  it('sends no map without files', () => {
    const form = buildMultipartForm({ operationName: 'BaseRepair', query: 'q', variables: {}, body: new FormData() });
    expect([...form.keys()]).toEqual(['operations']);
  });
});
