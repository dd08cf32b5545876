// The package against the native tool: the same bytes in every setting,
// the same six-way report, errors thrown, and streams equal to one call.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { load, QuillpackError } from '../quillpack.mjs';
import { cases, file, native, settings, tool, toolArgs } from './inputs.mjs';

const qp = await load();

async function throughStream(stream, bytes, piece) {
  const writer = stream.writable.getWriter();
  const write = async () => {
    for (let at = 0; at < bytes.length; at += piece) await writer.write(bytes.slice(at, at + piece));
    await writer.close();
  };
  const pieces = [];
  const read = async () => {
    for await (const chunk of stream.readable) pieces.push(chunk);
  };
  await Promise.all([write(), read()]);
  return new Uint8Array(Buffer.concat(pieces));
}

for (const [name, bytes] of cases) {
  test(`${name}: the tool's bytes in every setting, format and level, and back`, () => {
    const path = file(name, bytes);
    for (const setting of settings) {
      for (const [format, fast] of [['container', false], ['raw', false], ['container', true], ['raw', true]]) {
        const options = { ...setting, format, fast };
        const packed = qp.compress(bytes, options);
        assert.deepEqual(packed, native(toolArgs(options), path), JSON.stringify(options));
        assert.deepEqual(qp.decompress(packed), bytes, JSON.stringify(options));
      }
    }
  });

  test(`${name}: the six-way report of quillpack -b`, () => {
    const path = file(name, bytes);
    const report = qp.sixWay(bytes);
    const csv = execFileSync(tool, ['-b', '--csv', path], { encoding: 'utf8' }).trim().split('\n').slice(1);
    assert.equal(csv.length, 6);
    for (const line of csv) {
      const [, mode, dictionary, original, size, crc] = line.split(',');
      assert.equal(report.sizes[mode.toLowerCase()][dictionary], Number(size), line);
      assert.equal(report.originalSize, Number(original));
      assert.equal(report.crc32.toString(16).toUpperCase(), crc);
    }
    const text = execFileSync(tool, ['-b', path], { encoding: 'utf8' });
    assert.deepEqual(report.messages, text.split('Messages:\n')[1].trim().split('\n'));
    assert.equal(qp.crc32(bytes), report.crc32);
  });
}

test('the six-way run reuses one work area, as the tool does', () => {
  // On these letters a fresh work area per setting gives other streams;
  // the sizes above already match the tool, and here the reused area shows.
  const bytes = cases.find(([name]) => name === '3000 letters')[1];
  const fresh = settings.map((setting) => qp.compress(bytes, { ...setting, format: 'raw' }).length);
  const report = qp.sixWay(bytes);
  const reused = settings.map(({ mode, dictionary }) => report.sizes[mode][dictionary]);
  assert.notDeepEqual(reused, fresh);
});

test('crc32 is zlib\'s, and continues', () => {
  const bytes = new TextEncoder().encode('123456789');
  assert.equal(qp.crc32(bytes), 0xCBF43926);
  assert.equal(qp.crc32(bytes.subarray(4), qp.crc32(bytes.subarray(0, 4))), 0xCBF43926);
  assert.equal(qp.crc32(new Uint8Array(0)), 0);
});

test('damaged input throws QuillpackError with the tool\'s message', () => {
  const bytes = cases.find(([name]) => name === 'text')[1];
  const container = qp.compress(bytes);
  const raw = qp.compress(bytes, { format: 'raw' });
  const flipped = container.slice();
  flipped[100] ^= 0x10;
  const table = [
    ['empty input', new Uint8Array(0), /^Unexpected end of input$/],
    ['not compressed', new TextEncoder().encode('plain text'), /^File format not recognized$/],
    ['container cut short', container.subarray(0, container.length - 1), /end of input|trailer/],
    ['container cut in its header', container.subarray(0, 7), /header/],
    ['chunk damaged', flipped, /chunk 1: /],
    ['bare stream cut short', raw.subarray(0, raw.length - 3), /end of input/],
    ['garbage after the data', new Uint8Array([...raw, 0x41, 0x42]), /^Trailing garbage after the /],
    ['zeros, then garbage', new Uint8Array([...container, 0, 0, 7]), /^Trailing garbage after the /],
    ['a zero, then garbage', new Uint8Array([...raw, 0, 0x41]), /^Trailing garbage after the /],
    ['a cut stream after a whole one', new Uint8Array([...raw, 0, 4]), /end of input/],
  ];
  for (const [what, input, message] of table) {
    // The tool says the same: "quillpack: FILE: MESSAGE".
    const path = file(what, input);
    const run = spawnSync(tool, ['-dc', path], { encoding: 'latin1' });
    assert.notEqual(run.status, 0, what);
    const said = run.stderr.trim().split('\n').pop().slice(`quillpack: ${path}: `.length);
    assert.match(said, message, what);
    assert.throws(() => qp.decompress(input), (error) => error instanceof QuillpackError &&
      error.message === said, what);
  }
  // Zero bytes after the last member are padding; members follow one another.
  assert.deepEqual(qp.decompress(new Uint8Array([...raw, 0, 0, 0])), bytes);
  assert.deepEqual(qp.decompress(new Uint8Array([...container, 0])), bytes);
  assert.deepEqual(qp.decompress(new Uint8Array([...container, ...raw, ...container])).length, 3 * bytes.length);
});

test('refused settings throw before any data', () => {
  for (const options of [{ mode: 'text' }, { dictionary: 8192 }, { chunkSize: 1000 }, { format: 'zip' },
    { format: 'raw', chunkSize: 65536 }, { mode: 'text', fast: true }, { coding: 'ascii' }]) {
    assert.throws(() => qp.compress(new Uint8Array(10), options), QuillpackError, JSON.stringify(options));
    assert.throws(() => new qp.CompressionStream(options), QuillpackError, JSON.stringify(options));
  }
});

test('streams in 64 KiB pieces give the one-shot bytes', async () => {
  const bytes = new Uint8Array(Buffer.concat(cases.map(([, b]) => b)));
  for (const options of [{}, { format: 'raw', mode: 'ascii', dictionary: 1024 },
    { chunkSize: 65536, mode: 'binary', dictionary: 2048 }, { format: 'raw', fast: true },
    { chunkSize: 65536, mode: 'ascii', fast: true }]) {
    const packed = qp.compress(bytes, options);
    assert.deepEqual(await throughStream(new qp.CompressionStream(options), bytes, 65536), packed);
    assert.deepEqual(await throughStream(new qp.DecompressionStream(), packed, 65536), bytes);
    // Odd pieces cut headers, chunks and tokens anywhere.
    assert.deepEqual(await throughStream(new qp.DecompressionStream(), packed, 4093), bytes);
  }
});

test('members and padding in 1-byte pieces decode whole', async () => {
  const bytes = cases.find(([name]) => name === '4097 bytes')[1];
  const raw = qp.compress(bytes, { format: 'raw', mode: 'ascii' });
  const container = qp.compress(bytes, { chunkSize: 65536 });
  const members = new Uint8Array([...raw, ...container, ...raw, ...container, 0, 0, 0]);
  const whole = new Uint8Array([...bytes, ...bytes, ...bytes, ...bytes]);
  assert.deepEqual(qp.decompress(members), whole);
  assert.deepEqual(await throughStream(new qp.DecompressionStream(), members, 1), whole);
});

test('a damaged stream errors the readable side', async () => {
  const packed = qp.compress(cases.find(([name]) => name === 'random')[1]);
  await assert.rejects(throughStream(new qp.DecompressionStream(), packed.subarray(0, packed.length - 20), 65536),
    QuillpackError);
});

test('the package has the library\'s version', () => {
  const cmake = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  const pkg = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8'));
  assert.equal(pkg.version, cmake.match(/project\(Quillpack VERSION ([0-9.]+)/)[1]);
});
