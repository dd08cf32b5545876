// The page in Debian's chromium: its report equals quillpack -b, its
// downloads equal quillpack -c and the original, damaged input is said in
// words, and it asks for nothing but its own files.  Screenshots of it in
// light and dark and at 200% zoom go to build-wasm/.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { serve } from '../../scripts/serve-web.mjs';
import { file, native, text, toolArgs, tool } from './inputs.mjs';

const shots = fileURLToPath(new URL('../../build-wasm/', import.meta.url));
const executablePath = process.env.QUILLPACK_CHROMIUM ?? '/usr/bin/chromium';

let server;
let origin;
let browser;

before(async () => {
  server = await serve();
  origin = `http://127.0.0.1:${server.address().port}`;
  // Chromium refuses to run as root with its sandbox.
  const args = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
  browser = await chromium.launch({ executablePath, headless: true, args });
  mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A page that records every request it makes.
async function open(options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(`${request.method()} ${request.url()}`));
  context.on('serviceworker', () => requests.push('service worker'));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${origin}/`);
  return { context, page, requests, errors };
}

function onlyOwnFiles(requests) {
  for (const request of requests) {
    assert.match(request, new RegExp(`^GET (${origin}/|blob:${origin}/)`), request);
  }
}

async function downloaded(page, act) {
  const [download] = await Promise.all([page.waitForEvent('download'), act()]);
  return { name: download.suggestedFilename(), bytes: new Uint8Array(readFileSync(await download.path())) };
}

test('the page reports, saves and decompresses as the tool does', async () => {
  const bytes = text(150_000);
  const path = file('page input.txt', bytes);
  const { context, page, requests, errors } = await open();

  await page.setInputFiles('#file', path);
  await page.waitForSelector('#report:not([hidden])');
  const csv = execFileSync(tool, ['-b', '--csv', path], { encoding: 'utf8' }).trim().split('\n').slice(1);
  for (const line of csv) {
    const [, mode, dictionary, original, size, crc] = line.split(',');
    assert.equal(await page.textContent(`#${mode.toLowerCase()}-${dictionary}`), size, line);
    assert.equal(await page.textContent('#original'), original);
    assert.equal(await page.textContent('#crc'), crc);
  }
  const lines = execFileSync(tool, ['-b', path], { encoding: 'utf8' }).split('Messages:\n')[1].trim().split('\n');
  assert.deepEqual(await page.locator('#messages li').allTextContents(), lines);
  assert.equal(await page.textContent('#name'), 'page input.txt');

  await page.selectOption('#mode', 'ascii');
  await page.selectOption('#dictionary', '2048');
  const packed = await downloaded(page, () => page.click('#save-compressed'));
  assert.equal(packed.name, 'page input.txt.cmp');
  assert.deepEqual(packed.bytes, native(toolArgs({ mode: 'ascii', dictionary: 2048 }), path));

  await page.selectOption('#level', 'fast');
  await page.selectOption('#format', 'raw');
  const fast = await downloaded(page, () => page.click('#save-compressed'));
  assert.deepEqual(fast.bytes, native(toolArgs({ mode: 'ascii', dictionary: 2048, format: 'raw', fast: true }), path));

  const packedPath = file('page input.txt.cmp', packed.bytes);
  const unpacked = await downloaded(page, () => page.setInputFiles('#packed', packedPath));
  assert.deepEqual(unpacked.bytes, bytes);

  // A damaged file is said in words, and the page goes on working.
  const damaged = packed.bytes.slice();
  damaged[damaged.length - 30] ^= 0x55;
  await page.setInputFiles('#packed', file('damaged.cmp', damaged));
  await page.waitForSelector('#error:not([hidden])');
  assert.match(await page.textContent('#error'), /"damaged.cmp" is not a complete Quillpack file, or it is damaged: chunk 1: /);

  // A dropped file is reported as a picked one.
  const dropped = text(5000);
  const transfer = await page.evaluateHandle((bytes) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], 'dropped.txt'));
    return data;
  }, [...dropped]);
  await page.dispatchEvent('#drop', 'drop', { dataTransfer: transfer });
  await page.waitForFunction(() => document.getElementById('name').textContent === 'dropped.txt' &&
    !document.getElementById('report').hidden);
  assert.equal(await page.textContent('#original'), '5000');

  assert.deepEqual(errors, []);
  onlyOwnFiles(requests);
  await context.close();
});

for (const colorScheme of ['light', 'dark']) {
  test(`screenshots in ${colorScheme}, at 100% and 200% zoom`, async () => {
    const path = file('screenshot.txt', text(20_000));
    for (const [zoom, width] of [[1, 1100], [2, 550]]) {
      const { context, page, requests } = await open({ colorScheme, viewport: { width, height: 800 }, deviceScaleFactor: zoom });
      await page.setInputFiles('#file', path);
      await page.waitForSelector('#report:not([hidden])');
      await page.setInputFiles('#packed', file('not compressed.cmp', text(100)));
      await page.waitForSelector('#error:not([hidden])');
      // At 200% the page reflows instead of scrolling sideways.
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(overflow <= 0, `${overflow} px wider than the window`);
      await page.screenshot({ path: `${shots}page-${colorScheme}-${zoom * 100}.png`, fullPage: true });
      onlyOwnFiles(requests);
      await context.close();
    }
  });
}
