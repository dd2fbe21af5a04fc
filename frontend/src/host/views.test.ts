import { describe, expect, it } from 'vitest';
import { activeViewFromPath, buildViewPath } from './views';

describe('activeViewFromPath', () => {
  it.each([
    ['/tasks', 'tasks'],
    ['/tasks/12', 'tasks'],
    ['/customers', 'customers'],
    ['/todos', 'todos'],
    ['/devtools/db', 'devtools-db'],
    ['/pexo/apps', 'pexo-apps'],
    ['/pexo', 'pexo'],
    ['/integration-apps', 'integration-apps'],
    ['/manual', 'manual'],
    ['/messages', 'messages'],
    ['/anything', 'messages'],
  ])('%s is the %s view', (path, view) => {
    expect(activeViewFromPath(path)).toBe(view);
  });
});

describe('buildViewPath', () => {
  it.each([
    [
      'messages',
      { chatRoomId: 'r1', tenantPanel: true, home: '' },
      '/messages?chatRoomId=r1&tenantPanel=1',
    ],
    ['tasks', { taskId: undefined }, '/tasks'],
    ['pexo', { pexoId: 7 }, '/pexo?pexoId=7'],
  ] as const)('builds %s with %j', (view, params, path) => {
    expect(buildViewPath(view, params)).toBe(path);
  });
});
