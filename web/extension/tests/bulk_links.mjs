// SPDX-License-Identifier: MIT
// Real-looking download addresses (ASCII hosts and paths mixed with Chinese
// names) from a fixed seed, and their links in the three forms made by
// korvel-cli's native build, taken in turn.
import {jsonLines, korvelCli} from './harness.mjs';

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const kHosts = ['dl.example.com', 'mirror.example.net', 'files.example.org', '下载.example.cn', 'cdn-3.example.io'];
const kWords = ['电影', 'setup', '资料', 'release', '第01集', 'ubuntu-22.04', '报告', 'pack', '安装包', 'Data_v2'];
const kTypes = ['.mkv', '.zip', '.exe', '.iso', '.mp4', '.rar', '.pdf'];

export function bulkLinks(count, seed = 15) {
  const next = random(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const addresses = [];
  for (let i = 0; i < count; ++i) {
    const scheme = next() < 0.8 ? 'http' : 'ftp';
    const folder = Array.from({length: 1 + Math.floor(next() * 3)}, () => pick(kWords)).join('/');
    addresses.push(`${scheme}://${pick(kHosts)}/${folder}/${pick(kWords)}-${Math.floor(next() * 1e6)}${pick(kTypes)}`);
  }
  const forms = ['thunder', 'flashget', 'qqdl'];
  const readings = jsonLines(korvelCli(['--json'], addresses.join('\n') + '\n'));
  const links = readings.map((reading, i) => reading[forms[i % 3]]);
  return {links, addresses: readings.map((reading) => reading.address)};
}
