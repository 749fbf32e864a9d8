// SPDX-License-Identifier: MIT
// The npm package as a user installs it: the packed tarball installed into
// an empty folder, imported there as 'korvel', its results held against
// korvel-cli's byte for byte.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const version = readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8').match(/project\(Korvel VERSION ([0-9.]+)/)[1];
const tarball = process.env.KORVEL_NPM_PACKAGE ?? path.join(root, `build/web/korvel-${version}.tgz`);
const cli = process.env.KORVEL_CLI ?? path.join(root, 'build/default/cli/korvel-cli');

let folder;
let korvel;  // the package's exports, imported from the folder as a user's module would
let k;       // the library, loaded

before(async () => {
  folder = mkdtempSync(path.join(tmpdir(), 'korvel-npm-'));
  writeFileSync(path.join(folder, 'package.json'), '{"name": "user", "private": true, "type": "module"}\n');
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tarball], {cwd: folder});
  writeFileSync(path.join(folder, 'uses.mjs'), "export * from 'korvel';\n");
  korvel = await import(pathToFileURL(path.join(folder, 'uses.mjs')).href);
  k = await korvel.load();
});

after(() => rmSync(folder, {recursive: true, force: true}));

function runCli(args, input = '') {
  return execFileSync(cli, args, {input, maxBuffer: 1 << 28, stdio: ['pipe', 'pipe', 'ignore']});
}

test('the README\'s example, as printed', async () => {
  const readme = readFileSync(path.join(root, 'README.md'), 'utf8');
  const example = readme.match(/### JavaScript[\s\S]*?```js\n([\s\S]*?)```/)[1];
  writeFileSync(path.join(folder, 'example.mjs'), example);
  const printed = execFileSync('node', ['example.mjs'], {cwd: folder, encoding: 'utf8'});
  const expected = readme.match(/### JavaScript[\s\S]*?```js\n[\s\S]*?```\n\nIt prints:\n\n```\n([\s\S]*?)```/)[1];
  assert.equal(printed, expected);
});

const kInputs = [
  'abc', 'thunder://QUFhYmNaWg==', 'flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=', 'qqdl://1tDOxA==',
  'http://例子.中国/电影/星际穿越.mkv', '€😀', ' <Thunder://QUFodHRwOi8vYS5iL2MuemlwWlo%3D/> ',
  '链接：qqdl://YWJj 提取码 1234', 'thunder://QUFodHRwOi8vYS5iL2Mu', 'thunder://', 'qqdl://AQI=',
  'qqdl://aHR0cDovL2V4YW1wbGUuY29tL//+LmJpbg==',
];

test('convert() is a line of korvel-cli --json, exactly and tolerantly', () => {
  for (const tolerant of [false, true]) {
    for (const input of kInputs) {
      const options = tolerant ? ['--tolerant'] : [];
      const result = k.convert(input, {tolerant, json: true});
      assert.equal(result.json, runCli(['--json', ...options, '--', input]).toString(), input);
      assert.deepEqual(Buffer.from(result.plainBytes), runCli(['-t', 'plain', ...options, '--', input]).subarray(0, -1), input);
      for (const form of ['flashget', 'qqdl', 'thunder']) {
        assert.equal(result[form], runCli(['-t', form, ...options, '--', input]).toString().trimEnd(), `${form} of ${input}`);
      }
    }
  }
  assert.equal(k.encode(Uint8Array.of(0xd6, 0xd0), 'qqdl'), 'qqdl://1tA=');
  assert.equal(k.decode('qqdl://1tDOxA=='), '中文');
  assert.equal(k.decode('qqdl://1tDOxA==', {charset: 'utf-8'}), '\ufffd\ufffd\ufffd\ufffd');
});

test('decodeAll() decodes as decode() does, null where it would throw', () => {
  const links = ['qqdl://1tDOxA==', 'abc', 'thunder://QUFhYmNaWg==', 'thunder://QUFodHRwOi8vYS5iL2Mu', 'qqdl://YQpi',
    'qqdl://YWJj\0tail', ''];
  const one = (link) => { try { return k.decode(link); } catch { return null; } };
  assert.deepEqual(k.decodeAll(links), links.map(one));
  assert.deepEqual(k.decodeAll(links, {tolerant: true}), links.map((link) => {
    try { return k.decode(link, {tolerant: true}); } catch { return null; }
  }));
  assert.deepEqual(k.decodeAll([]), []);
  assert.throws(() => k.decodeAll('qqdl://YWJj'), TypeError);
});

test('convertLines() writes what korvel-cli writes for the same lines', () => {
  const text = '\ufeffabc\r\n\nthunder://QUFhYmNaWg==\nqqdl://1tDOxA==\n THUNDER://QUFhYmNaWg%3D%3D/\r\nqqdl://YQpi\nlast';
  for (const tolerant of [false, true]) {
    for (const form of ['flashget', 'qqdl', 'thunder', 'plain', 'all', 'json']) {
      const args = [...(form === 'json' ? ['--json'] : ['-t', form]), ...(tolerant ? ['--tolerant'] : [])];
      const {output, noticed} = k.convertLines(text, {form, tolerant});
      assert.deepEqual(Buffer.from(output), runCli(args, text), `${form}${tolerant ? ', tolerant' : ''}`);
      if (tolerant) assert.deepEqual(noticed.find((line) => line.line === 5)?.repairs, ['trimmed', 'scheme-case', 'percent-encoding', 'trailing-slash']);
      assert.deepEqual(noticed.find((line) => line.line === 6)?.notices, ['control-bytes', 'line-break']);
    }
  }
  assert.throws(() => k.convertLines('abc', {form: 'ed2k'}), RangeError);
});

test('scan() lists what korvel-cli --scan --json lists', () => {
  const page = readFileSync(path.join(root, 'tests/fixtures/links_page.html'));
  const expected = runCli(['--scan', '--json'], page).toString().trim().split('\n').map((line) => JSON.parse(line));
  const found = k.scan(page);
  assert.deepEqual(found.map(({offset, link, repairs}) => ({offset, link, repairs})),
    expected.map(({offset, input, repairs}) => ({offset, link: input, repairs})));
  assert.deepEqual(found.map((link) => link.address), expected.map((line) => line.address));
  // A scanner fed a byte at a time finds the same.
  const scanner = k.scanner({json: true});
  const lines = [];
  for (let at = 0; at < page.length; at += 1) lines.push(...scanner.push(page.subarray(at, at + 1)).links.map((l) => l.json));
  lines.push(...scanner.end().links.map((l) => l.json));
  scanner.free();
  assert.equal(lines.join(''), runCli(['--scan', '--json'], page).toString());
});

test('load() shares one instance; instantiate() makes another', async () => {
  assert.equal(await korvel.load(), k);
  const apart = await korvel.instantiate();
  assert.notEqual(apart, k);
  assert.equal(apart.decode('qqdl://YWJj'), 'abc');
});

test('a surrogate pair split between two pushes is one character', () => {
  const text = 'x 𠀀 qqdl://YWJj thunder://QUHE47rDWlo= 𠀀';
  const whole = k.scan(text);
  for (let cut = 1; cut < text.length; cut += 1) {
    const scanner = k.scanner();
    const links = [...scanner.push(text.slice(0, cut)).links, ...scanner.push(text.slice(cut)).links, ...scanner.end().links];
    scanner.free();
    assert.deepEqual(links, [...whole], `cut at ${cut}`);
  }
  // A half left alone at the end is read as the encoder writes it.
  const scanner = k.scanner();
  const links = [...scanner.push('qqdl://YWJj \ud840').links, ...scanner.end().links];
  scanner.free();
  assert.deepEqual(links, [...k.scan('qqdl://YWJj \ufffd')]);
});

test('a scanner refused for its options leaves nothing behind', async () => {
  // An instance of its own, whose memory the test holds.
  const instantiateModule = WebAssembly.instantiate;
  let memory = null;
  WebAssembly.instantiate = async (...args) => {
    const made = await instantiateModule(...args);
    memory = (made.instance ?? made).exports.memory;
    return made;
  };
  let apart;
  try {
    apart = await korvel.instantiate();
  } finally {
    WebAssembly.instantiate = instantiateModule;
  }
  apart.scanner({json: true}).free();  // the first scanner's own start-up allocations
  const before = memory.buffer.byteLength;
  for (let i = 0; i < 100000; i += 1) {
    assert.throws(() => apart.scanner({json: 'yes'}), TypeError);
  }
  // Each refusal kept its C scanner before: the memory grew by 33 MB.
  assert.equal(memory.buffer.byteLength, before, 'the module\'s memory grew');
});

test('a link over 64 MiB is reported as korvel-cli reports it', () => {
  const data = new TextEncoder().encode(`x thunder://${'A'.repeat((64 << 20) + 1)} qqdl://YWJj`);
  const warned = [];
  const found = k.scan(data, {onWarning: (message) => warned.push(message)});
  assert.deepEqual(found.map((link) => link.address), ['abc']);
  assert.deepEqual(warned, ['the link at byte offset 2 is longer than 64 MiB; it was skipped']);
  assert.deepEqual(found.warnings, warned);
});

test('errors are the language\'s own', () => {
  assert.throws(() => k.decode('abc'), {name: 'LinkError', message: /is no link/, reason: 'not-a-link'});
  const reasons = [
    ['thunder://QUFaWg==', 'decodes-to-nothing'],
    ['thunder://QUEBAlpa', 'control-bytes'],
    ['thunder://QUFhYmNaWng=', 'markers-astray'],
    ['thunder://QUFodHRwOi8vYS5iL2Mu', 'looks-cut'],
  ];
  for (const [link, reason] of reasons) assert.throws(() => k.decode(link), {name: 'LinkError', reason}, link);
  assert.throws(() => k.decode('thunder://QUFodHRwOi8vYS5iL2Mu'), korvel.LinkError);
  const wrong = [
    [() => k.encode(1, 'thunder'), TypeError, /address must be a string or a Uint8Array, not number/],
    [() => k.encode('a', 'ed2k'), RangeError, /unknown form 'ed2k'/],
    [() => k.decode('qqdl://YWJj', {charset: 'latin1'}), RangeError, /unknown charset 'latin1'/],
    [() => k.decode('qqdl://YWJj', {tolerant: 'yes'}), TypeError, /options.tolerant must be a boolean, not string/],
    [() => k.decode('qqdl://YWJj', 5), TypeError, /options must be an object, not number/],
    [() => k.convert(null), TypeError, /text must be a string or a Uint8Array, not null/],
    [() => k.scan({}), TypeError, /data must be a string or a Uint8Array, not Object/],
  ];
  for (const [call, type, message] of wrong) assert.throws(call, (error) => error instanceof type && message.test(error.message));
});

test('the package holds its WebAssembly and its types', () => {
  const installed = path.join(folder, 'node_modules/korvel');
  const manifest = JSON.parse(readFileSync(path.join(installed, 'package.json'), 'utf8'));
  assert.equal(manifest.version, version);
  assert.equal(manifest.type, 'module');
  for (const file of ['korvel.d.ts', 'core.d.ts', 'korvel-wasm.js', 'LICENSE']) readFileSync(path.join(installed, file));
  assert.match(readFileSync(path.join(installed, 'korvel.d.ts'), 'utf8'), /export function load\(\): Promise<Korvel>/);
});
