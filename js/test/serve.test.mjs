// The page's server: its folder's own files only, and a bad request is
// answered rather than ending the server.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { serve } from '../../scripts/serve-web.mjs';

let server;
before(async () => { server = await serve(); });
after(() => server?.close());

// A raw request line, as fetch would normalise the path first.
function get(path, method = 'GET') {
  return new Promise((resolve, reject) => {
    const r = request({ host: '127.0.0.1', port: server.address().port, path, method }, (response) => {
      response.resume();
      response.on('end', () => resolve(response.statusCode));
    });
    r.on('error', reject);
    r.end();
  });
}

test('answers each request by what it asks, and keeps serving', async () => {
  const cases = [
    ['/index.html', 'GET', 200],
    ['/', 'HEAD', 200],
    ['/%E0%A4%A', 'GET', 400],
    ['/..%2F..%2Fpackage.json', 'GET', 404],
    ['/../scripts/serve-web.mjs', 'GET', 404],
    ['/missing.html', 'GET', 404],
    ['/index.html', 'POST', 405],
  ];
  for (const [path, method, status] of cases) assert.equal(await get(path, method), status, `${method} ${path}`);
  assert.equal(await get('/index.html'), 200);
});
