// SPDX-License-Identifier: MIT
// Marking time of the extension in Chromium: a page that puts 1,000 or 10,000
// links (half in href values, half in text) into itself in one go, marked by
// the content script.  Each run is paired with one of the same page with
// marking off, the reference: the renderer's main-thread time (DevTools'
// TaskDuration) from the insertion until all is marked, ours less the
// reference's, is what marking costs the page, layout of its changes
// included.  Beside it the content script's own slices: their sum and the
// longest.  Medians of 9 pairs, runs of both sizes alternating.
import {bulkLinks} from '../tests/bulk_links.mjs';
import {launchWithExtension, markingDone, startServer} from '../tests/harness.mjs';

const kSizes = [1000, 10000];
const kRuns = Number(process.env.KORVEL_BENCH_RUNS || 9);
const kGoalTotalMs = 200;  // at 10,000 links
const kGoalSliceMs = 50;

const page = `<!DOCTYPE html><meta charset="utf-8"><title>bench</title><ol id="list"></ol>
<script>
  window.insertLinks = async (count) => {
    const lines = (await (await fetch('/links.txt')).text()).split('\\n').slice(0, count);
    const list = document.getElementById('list');
    const fragment = document.createDocumentFragment();
    lines.forEach((line, i) => {
      const item = document.createElement('li');
      if (i % 2 === 0) {
        const anchor = document.createElement('a');
        anchor.href = line;
        anchor.textContent = '下载 ' + i;
        item.append(anchor);
      } else {
        item.textContent = '第' + i + '个 ' + line + ' 复制到下载工具';
      }
      fragment.append(item);
    });
    list.append(fragment);
    return list.children.length;
  };
</script>`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const {links} = bulkLinks(Math.max(...kSizes), 2026);
const server = await startServer({'/bench.html': ['text/html; charset=utf-8', page],
                                   '/links.txt': ['text/plain', links.join('\n')]});
const chromium = await launchWithExtension(server.port);
const tab = await chromium.browser.newPage();
const devtools = await tab.createCDPSession();
await devtools.send('Performance.enable');
const taskMs = async () => {
  const {metrics} = await devtools.send('Performance.getMetrics');
  return metrics.find((metric) => metric.name === 'TaskDuration').value * 1000;
};

async function run(count, marking) {
  await chromium.worker.evaluate((on) => chrome.storage.local.set({marking: on}), marking);
  await tab.goto(`${server.origin}/bench.html`);
  await tab.bringToFront();
  await markingDone(chromium.worker);  // the empty page
  const before = await taskMs();
  const inserted = await tab.evaluate((n) => window.insertLinks(n), count);
  if (inserted !== count) throw new Error(`the page holds ${inserted} links, not ${count}`);
  const stats = await markingDone(chromium.worker, {timeoutMs: 60000});
  const marked = await tab.$$eval('[data-korvel-address]', (nodes) => nodes.length);
  if (marking && marked !== count) throw new Error(`${marked} of ${count} links marked`);
  return {taskMs: (await taskMs()) - before, stats};
}

const results = Object.fromEntries(kSizes.map((size) => [size, {cost: [], busy: [], longest: []}]));
for (let i = 0; i < kRuns; ++i) {
  for (const size of kSizes) {
    const ours = await run(size, true);
    const reference = await run(size, false);
    results[size].cost.push(ours.taskMs - reference.taskMs);
    results[size].busy.push(ours.stats.busyMs);
    results[size].longest.push(ours.stats.longestMs);
  }
}
await chromium.close();
await server.close();

console.log(`Extension marking, median of ${kRuns} pairs (ours, then the same page with marking off):`);
for (const size of kSizes) {
  const {cost, busy, longest} = results[size];
  const goal = size === 10000 ? `goal <= ${kGoalTotalMs} ms` : 'no goal';
  console.log(`  ${String(size).padStart(6)} links: main-thread time ${median(cost).toFixed(1)} ms (${goal}); ` +
              `content script ${median(busy).toFixed(1)} ms in slices, longest ${median(longest).toFixed(1)} ms ` +
              `(goal <= ${kGoalSliceMs} ms; worst run ${Math.max(...longest).toFixed(1)} ms)`);
}
