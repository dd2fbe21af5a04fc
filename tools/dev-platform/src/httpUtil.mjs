export async function readBody(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  return Buffer.concat(chunks);
}

export function sendJson(res, status, value) {
  const text = JSON.stringify(value);
  res.writeHead(status, { 'content-type': 'application/json; charset=utf-8' });
  res.end(text);
}

export function sendBytes(res, status, bytes, type = 'application/octet-stream') {
  res.writeHead(status, { 'content-type': type, 'content-length': bytes.length });
  res.end(bytes);
}

/** Parses a multipart body with the platform's own form-data parser. */
export async function parseMultipart(req, body) {
  const request = new Request('http://127.0.0.1/', {
    method: 'POST',
    headers: { 'content-type': req.headers['content-type'] ?? '' },
    body,
  });
  return request.formData();
}

export function bearerToken(headers) {
  const auth = headers.authorization ?? '';
  const match = /^Bearer\s+(.+)$/i.exec(auth);
  return match ? match[1].trim() : (headers.satoken ?? '').trim() || null;
}

export const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
