// The GraphQL multipart request form: "operations", "map" and one entry per file.

function isFile(value: unknown): value is Blob {
  return typeof Blob !== 'undefined' && value instanceof Blob;
}

/** True when each dot-separated step names a present key of an object or an in-range array index. */
export function pathExists(root: unknown, path: string): boolean {
  let node: unknown = root;
  for (const step of path.split('.')) {
    if (Array.isArray(node)) {
      if (!/^\d+$/.test(step) || Number(step) >= node.length) return false;
      node = node[Number(step)];
    } else if (node && typeof node === 'object' && step in (node as object)) {
      node = (node as Record<string, unknown>)[step];
    } else {
      return false;
    }
  }
  return true;
}

/** Variables with every file value (at any depth of plain objects and arrays) replaced by null. */
export function withoutFiles(value: unknown): unknown {
  if (isFile(value)) return null;
  if (Array.isArray(value)) return value.map(withoutFiles);
  if (value && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype) {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, withoutFiles(item)]));
  }
  return value;
}

export function filePathOf(entryName: string, variables: Record<string, unknown>): string {
  if (pathExists(variables, entryName)) return `variables.${entryName}`;
  if (pathExists(variables.request, entryName)) return `variables.request.${entryName}`;
  return `variables.${entryName}`;
}

export interface MultipartOperation {
  operationName: string;
  query: string;
  variables: Record<string, unknown>;
  body: FormData;
}

export function buildMultipartForm({ operationName, query, variables, body }: MultipartOperation): FormData {
  const files: { path: string; file: Blob; name?: string }[] = [];
  const rest: [string, FormDataEntryValue][] = [];
  for (const [name, value] of body.entries()) {
    if (isFile(value)) {
      files.push({ path: filePathOf(name, variables), file: value, name: (value as File).name });
    } else {
      rest.push([name, value]);
    }
  }
  const form = new FormData();
  for (const [name, value] of rest) form.append(name, value);
  form.append('operations', JSON.stringify({ query, variables: withoutFiles(variables), operationName }));
  if (files.length) {
    form.append('map', JSON.stringify(Object.fromEntries(files.map((entry, index) => [String(index), [entry.path]]))));
    files.forEach((entry, index) => {
      if (entry.name) form.append(String(index), entry.file, entry.name);
      else form.append(String(index), entry.file);
    });
  }
  return form;
}
