// SPDX-License-Identifier: MIT
// The npm package as a user installs it: the packed tarball installed into
// an empty folder, imported there as 'korvel', its results held against
// korvel-cli's byte for byte.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {kWait, launchBrowser, openPage} from '../../tests/browser.mjs';
import {withMemoryLimit} from './memory_limit.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const version = readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8').match(/project\(Korvel VERSION ([0-9.]+)/)[1];
const tarball = process.env.KORVEL_NPM_PACKAGE ?? path.join(root, `build/web/korvel-${version}.tgz`);
const cli = process.env.KORVEL_CLI ?? path.join(root, 'build/default/cli/korvel-cli');

let folder;
let installed;  // node_modules/korvel in it
let korvel;     // the package's exports, imported from the folder as a user's module would
let core;       // korvel/core's, the same way
let k;          // the library, loaded

before(async () => {
  folder = mkdtempSync(path.join(tmpdir(), 'korvel-npm-'));
  writeFileSync(path.join(folder, 'package.json'), '{"name": "user", "private": true, "type": "module"}\n');
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tarball], {cwd: folder});
  installed = path.join(folder, 'node_modules/korvel');
  writeFileSync(path.join(folder, 'uses.mjs'), "export * from 'korvel';\n");
  writeFileSync(path.join(folder, 'uses_core.mjs'), "export * from 'korvel/core';\n");
  korvel = await import(pathToFileURL(path.join(folder, 'uses.mjs')).href);
  core = await import(pathToFileURL(path.join(folder, 'uses_core.mjs')).href);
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

test('the package holds its WebAssembly as a file of its own, and its types', () => {
  const manifest = JSON.parse(readFileSync(path.join(installed, 'package.json'), 'utf8'));
  assert.equal(manifest.version, version);
  assert.equal(manifest.type, 'module');
  for (const file of ['korvel.d.ts', 'core.d.ts', 'korvel.cjs', 'LICENSE']) readFileSync(path.join(installed, file));
  assert.ok(WebAssembly.validate(readFileSync(path.join(installed, 'korvel.wasm'))));
  assert.equal(existsSync(path.join(installed, 'korvel-wasm.js')), false);
  // The module names the file, and holds no copy of it (base64 of "\0asm" would start "AGFzbQ").
  const module = readFileSync(path.join(installed, 'korvel.js'), 'utf8');
  assert.match(module, /new URL\('\.\/korvel\.wasm', import\.meta\.url\)/);
  assert.doesNotMatch(module, /AGFzbQ/);
  assert.match(readFileSync(path.join(installed, 'korvel.d.ts'), 'utf8'), /export function load\(\): Promise<Korvel>/);
  assert.match(readFileSync(path.join(installed, 'core.d.ts'), 'utf8'), /export class OutOfMemoryError extends RangeError/);
  assert.doesNotMatch(readFileSync(path.join(installed, 'core.d.ts'), 'utf8'), /outOfMemory/);
});

test('memory that runs out throws OutOfMemoryError, with the links found before', async () => {
  // 32 MiB in all: a link of 40 MB cannot be held, nor a copy of it placed.
  const small = await core.instantiate(withMemoryLimit(readFileSync(path.join(installed, 'korvel.wasm')), 512));
  const before = 'qqdl://YWJj <a href="thunder://QUFodHRwOi8vYS5iL2MuemlwWlo=">'.repeat(1000);
  const huge = `thunder://${'QUFh'.repeat(10 << 20)}`;
  const linksOf = (options, data) => {
    const scanner = k.scanner(options);
    const links = [...scanner.push(data).links, ...scanner.end().links];
    scanner.free();
    return links;
  };
  const expected = linksOf({}, before);
  assert.equal(expected.length, 2000);
  const pushOnce = (options, data) => {
    const scanner = small.scanner(options);
    try {
      return scanner.push(data);
    } finally {
      scanner.free();
    }
  };
  const cases = [
    ['scan()', () => small.scan(before + huge), expected],
    ['one push', () => pushOnce({}, before + huge), expected],
    ['one push, with JSON', () => pushOnce({json: true}, before + huge), linksOf({json: true}, before)],
    ['a push after the links', () => {
      const scanner = small.scanner();
      assert.deepEqual(scanner.push(before).links, expected);
      try {
        scanner.push(huge);
      } finally {
        // Spent: it can only be freed.
        assert.throws(() => scanner.push('qqdl://YWJj '), /ran out of memory; it can only be freed/);
        assert.throws(() => scanner.end(), /ran out of memory; it can only be freed/);
        scanner.free();
      }
    }, []],
    ['decode()', () => small.decode(huge), []],
    ['convert()', () => small.convert(huge, {tolerant: true}), []],
  ];
  for (const [name, call, links] of cases) {
    assert.throws(call, (error) => {
      assert.ok(error instanceof core.OutOfMemoryError && error instanceof RangeError, name);
      assert.equal(error.name, 'OutOfMemoryError');
      assert.equal(error.message, 'korvel: out of memory');
      assert.deepEqual(error.links, links, name);
      assert.deepEqual(error.warnings, [], name);
      return true;
    }, name);
    // What the failed call held is given back: the same instance scans again.
    assert.deepEqual([...small.scan(before)], expected, `a scan after ${name}`);
  }
  // The same class from either module.
  assert.equal(korvel.OutOfMemoryError, core.OutOfMemoryError);
});

// Run in a process of its own, with gc() exposed: the library's instance
// counts the C scanners freed, and its memory is read after each round.
const kCollectedScript = `
import {instantiate} from 'korvel';
const original = WebAssembly.instantiate;
let memory;
let freed = 0;
WebAssembly.instantiate = async (...args) => {
  const made = await original(...args);
  const {exports} = made.instance ?? made;
  memory = exports.memory;
  const counting = {...exports, korvel_scanner_free: (scanner) => { freed += 1; exports.korvel_scanner_free(scanner); }};
  return made.instance ? {module: made.module, instance: {exports: counting}} : {exports: counting};
};
const k = await instantiate();
WebAssembly.instantiate = original;
const turn = () => new Promise((resolve) => setImmediate(resolve));
// Until \`count\` scanners were freed: collections, with turns of the event
// loop between for the registry's callbacks (bounded, for a fault that frees none).
async function freedReaches(count) {
  for (let i = 0; i < 2000 && freed < count; i += 1) {
    globalThis.gc();
    await turn();
  }
}
let made = 0;
const sizes = [];
for (let round = 0; round < 20; round += 1) {
  // Each holds its C scanner and the blocks its links are taken through, over 1 MiB.
  for (let i = 0; i < 50; i += 1, made += 1) k.scanner({json: i % 5 === 0}).push('qqdl://YWJj ');
  await freedReaches(made);
  sizes.push(memory.buffer.byteLength);
}
const counts = {made, freed};
// Freed by hand, then disposed of and freed again: freed once, never again when collected.
let twice = k.scanner();
twice.push('qqdl://YWJj ');
twice.free();
twice[Symbol.dispose]();
twice.free();
const disposable = typeof twice[Symbol.dispose];
let pushAfterFree = '';
try { twice.push('x'); } catch (error) { pushAfterFree = error.message; }
twice = null;
const afterFree = freed;
// One more dropped alongside, collected with it: once its callback has run,
// the freed one's would have too.
k.scanner().push('qqdl://YWJj ');
await freedReaches(afterFree + 1);
await turn();
process.stdout.write(JSON.stringify({...counts, sizes, afterFree, lastly: freed, pushAfterFree, disposable,
  works: k.decode('qqdl://YWJj')}));
`;

test('a scanner dropped without free() is freed when collected; free() and dispose free once', () => {
  writeFileSync(path.join(folder, 'collected.mjs'), kCollectedScript);
  const result = JSON.parse(execFileSync(process.execPath, ['--expose-gc', 'collected.mjs'], {cwd: folder, encoding: 'utf8'}));
  assert.equal(result.freed, result.made, 'every dropped scanner freed, once');
  // Without the registry the memory grows by over 1 GB; with it, it stays as the first round left it.
  assert.deepEqual(result.sizes, result.sizes.map(() => result.sizes[0]));
  assert.equal(result.disposable, 'function');
  assert.equal(result.afterFree, result.made + 1);
  assert.equal(result.lastly, result.made + 2);
  assert.match(result.pushAfterFree, /the scanner was freed/);
  assert.equal(result.works, 'abc');
});

// A copy of the installed package whose korvel.wasm says another version,
// as one left from an earlier install would: { folder, other }.
function staleCopy() {
  const stale = path.join(folder, 'stale/node_modules/korvel');
  rmSync(path.join(folder, 'stale'), {recursive: true, force: true});
  mkdirSync(path.dirname(stale), {recursive: true});
  cpSync(installed, stale, {recursive: true});
  const wasm = readFileSync(path.join(stale, 'korvel.wasm'));
  const other = version.replace(/\d$/, (digit) => String((Number(digit) + 1) % 10));
  const from = Buffer.from(`${version}\0`);
  let patched = 0;
  for (let at = wasm.indexOf(from); at >= 0; at = wasm.indexOf(from, at + 1), patched += 1) wasm.write(other, at);
  assert.ok(patched > 0, 'the version is in the WebAssembly');
  writeFileSync(path.join(stale, 'korvel.wasm'), wasm);
  return {stale, other};
}

test('a korvel.wasm of another version is refused, saying so', async () => {
  const {stale, other} = staleCopy();
  // It is the other version, and korvel/core, told no version, takes it.
  assert.equal((await core.instantiate(readFileSync(path.join(stale, 'korvel.wasm')))).version, other);
  const staleModule = await import(pathToFileURL(path.join(stale, 'korvel.js')).href);
  const message = `korvel: the WebAssembly (korvel.wasm) is version ${other}, but this module is version ${version}: `
    + 'they come from different versions of the package; install it again';
  for (const call of [staleModule.load, staleModule.instantiate, staleModule.load]) await assert.rejects(call, {message});
  await assert.rejects(core.instantiate(readFileSync(path.join(stale, 'korvel.wasm')), {version}), {message});
  assert.equal((await core.instantiate(readFileSync(path.join(installed, 'korvel.wasm')), {version})).version, version);
});

test('require() of the package says how to load it', () => {
  const required = createRequire(path.join(folder, 'uses.cjs'));
  for (const name of ['korvel', 'korvel/core']) {
    assert.throws(() => required(name), {
      code: 'ERR_REQUIRE_ESM',
      message: /^korvel is an ES module and cannot be loaded with require\(\): load it with `const korvel = await import\('korvel'\)`/,
    }, name);
  }
  // And so it does in a CommonJS program of the user's.
  writeFileSync(path.join(folder, 'uses.cjs'), "require('korvel');\n");
  assert.throws(() => execFileSync(process.execPath, ['uses.cjs'], {cwd: folder, stdio: 'pipe'}),
    (error) => /await import\('korvel'\)/.test(error.stderr.toString()));
});

// The installed package served on 127.0.0.1 under a content security policy
// that allows the site's own scripts and connections and WebAssembly, no
// inline script or eval; a page that loads it and reads a link.
async function serveUser(root, wasmType) {
  const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': wasmType};
  const pages = {
    '/index.html': '<!doctype html><title>user</title><script type="module" src="main.js"></script>',
    '/main.js': `import {load} from './korvel/korvel.js';
      load().then((k) => { document.body.dataset.result = k.decode('qqdl://YWJj') + ' ' + k.version; },
        (error) => { document.body.dataset.result = error.message; });`,
  };
  const served = [];
  const server = createServer((request, response) => {
    const {pathname} = new URL(request.url, 'http://127.0.0.1');
    served.push(pathname);
    const file = pathname.startsWith('/korvel/') ? path.join(root, pathname.slice('/korvel/'.length)) : null;
    const body = pages[pathname] ?? (file && existsSync(file) ? readFileSync(file) : null);
    if (body === null) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(pathname)] ?? 'application/octet-stream',
      'Content-Security-Policy': "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'",
    });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const close = () => new Promise((resolve) => {
    server.closeAllConnections();
    server.close(resolve);
  });
  return {url: `http://127.0.0.1:${server.address().port}/index.html`, served, close};
}

test('in a browser, under a strict content security policy, it loads korvel.wasm from beside it', async () => {
  const {stale, other} = staleCopy();
  const {browser, close} = await launchBrowser();
  try {
    const cases = [
      // Compiled as it streams in, and (a server that says no type) from its bytes.
      [installed, 'application/wasm', `abc ${version}`],
      [installed, 'application/octet-stream', `abc ${version}`],
      [stale, 'application/wasm', `korvel: the WebAssembly (korvel.wasm) is version ${other}, but this module is version ${version}: `
        + 'they come from different versions of the package; install it again'],
    ];
    for (const [root, type, expected] of cases) {
      const site = await serveUser(root, type);
      try {
        const {page, outside, consoleErrors} = await openPage(browser, {url: site.url, ready: false});
        await page.waitForSelector('body[data-result]', {timeout: kWait});
        assert.equal(await page.$eval('body', (body) => body.dataset.result), expected, type);
        assert.deepEqual(outside, []);
        assert.deepEqual(consoleErrors, []);
        assert.deepEqual(site.served.filter((name) => name.endsWith('.wasm')), ['/korvel/korvel.wasm']);
        await page.close();
      } finally {
        await site.close();
      }
    }
  } finally {
    await close();
  }
});
