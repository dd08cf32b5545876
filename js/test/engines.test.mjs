// Every locked package runs on the oldest node the package names: Debian 12,
// where the tests install node from, ships node 18.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const lock = JSON.parse(readFileSync(new URL('../package-lock.json', import.meta.url), 'utf8'));
const oldest = (range) => Number(/^>=\s*(\d+)/.exec(range ?? '')?.[1]);

test('every locked package accepts the oldest node of the package', () => {
  const ours = oldest(lock.packages[''].engines.node);
  assert.ok(ours > 0, 'package.json names its oldest node as >=N');
  for (const [name, entry] of Object.entries(lock.packages)) {
    if (name === '' || entry.engines?.node === undefined) continue;
    assert.ok(oldest(entry.engines.node) <= ours, `${name} ${entry.version} needs node ${entry.engines.node}`);
  }
});
