// SPDX-License-Identifier: MIT
// Marking time of the extension in Chromium: a page that puts 1,000 or 10,000
// links (half in href values, half in text) into itself in one go, marked by
// the content script.  Each run is paired with one of the same page with
// marking off, the reference.  Times are the CPU time of the page's main
// thread from the browser's trace (so that other load on the machine does not
// count): all its tasks from the insertion until all is marked, ours less the
// reference's, is what marking costs the page, layout of its changes
// included; the tasks that ran the content script are its slices, summed and
// the longest.  Medians of 9 pairs, runs of both sizes alternating.
import {bulkLinks} from '../tests/bulk_links.mjs';
import {launchWithExtension, markingDone, startServer} from '../tests/harness.mjs';

const kSizes = [1000, 10000];
const kRuns = Number(process.env.KORVEL_BENCH_RUNS || 9);
const kGoalTotalMs = 200;  // at 10,000 links
const kGoalSliceMs = 50;

const page = `<!DOCTYPE html><meta charset="utf-8"><title>bench</title><ol id="list"></ol>
<script>
  // The links arrive first; then a timer's task (one task, a page script's)
  // puts them all in.
  const linksReady = fetch('/links.txt').then((response) => response.text()).then((text) => text.split('\\n'));
  window.insertLinks = async (count) => {
    const lines = (await linksReady).slice(0, count);
    return new Promise((resolve) => setTimeout(() => {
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
      resolve(list.children.length);
    }));
  };
</script>`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const {links} = bulkLinks(Math.max(...kSizes), 2026);
const server = await startServer({'/bench.html': ['text/html; charset=utf-8', page],
                                   '/links.txt': ['text/plain', links.join('\n')]});
const chromium = await launchWithExtension(server.port);
const tab = await chromium.browser.newPage();

// The page's main thread in a trace: its tasks' CPU time, and which of them
// ran the content script.
function mainThreadTasks(trace) {
  const events = JSON.parse(new TextDecoder().decode(trace)).traceEvents;
  const started = events.find((event) => event.name === 'TracingStartedInBrowser');
  const frame = started.args.data.frames.find((f) => f.url.includes('/bench.html'));
  const thread = events.find((event) => event.ph === 'M' && event.name === 'thread_name' &&
                                        event.pid === frame.processId && event.args.name === 'CrRendererMain');
  const onMain = events.filter((event) => event.pid === thread.pid && event.tid === thread.tid && event.ph === 'X');
  const tasks = onMain.filter((event) => event.name === 'RunTask');
  const calls = onMain.filter((event) => event.name === 'FunctionCall');
  const extension = (call) => String(call.args.data && call.args.data.url).startsWith('chrome-extension://');
  const within = (task) => calls.filter((call) => call.ts >= task.ts && call.ts < task.ts + task.dur);
  // The content script's tasks; not the page's own insertion, at whose end
  // the content script's mutation observer is called.
  const ours = tasks.filter((task) => {
    const inside = within(task);
    return inside.some(extension) && inside.every(extension);
  });
  const cpuMs = (list) => list.map((task) => (task.tdur ?? task.dur) / 1000);
  return {all: cpuMs(tasks), ours: cpuMs(ours)};
}

const sum = (values) => values.reduce((a, b) => a + b, 0);
const kCategories = ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline'];

async function run(count, marking) {
  await chromium.worker.evaluate((on) => chrome.storage.local.set({marking: on}), marking);
  await tab.goto(`${server.origin}/bench.html`);
  await tab.bringToFront();
  await markingDone(chromium.worker);  // the empty page
  await tab.tracing.start({categories: kCategories});
  const inserted = await tab.evaluate((n) => window.insertLinks(n), count);
  if (inserted !== count) throw new Error(`the page holds ${inserted} links, not ${count}`);
  await markingDone(chromium.worker, {timeoutMs: 60000});
  const tasks = mainThreadTasks(await tab.tracing.stop());
  const marked = await tab.$$eval('[data-korvel-address]', (nodes) => nodes.length);
  if (marking && marked !== count) throw new Error(`${marked} of ${count} links marked`);
  return {totalMs: sum(tasks.all), busyMs: sum(tasks.ours), longestMs: Math.max(0, ...tasks.ours)};
}

const results = Object.fromEntries(kSizes.map((size) => [size, {cost: [], busy: [], longest: []}]));
for (let i = 0; i < kRuns; ++i) {
  for (const size of kSizes) {
    const ours = await run(size, true);
    const reference = await run(size, false);
    results[size].cost.push(ours.totalMs - reference.totalMs);
    results[size].busy.push(ours.busyMs);
    results[size].longest.push(ours.longestMs);
  }
}
await chromium.close();
await server.close();

console.log(`Extension marking, main-thread CPU time, median of ${kRuns} pairs (ours, then the same page with marking off):`);
for (const size of kSizes) {
  const {cost, busy, longest} = results[size];
  const goal = size === 10000 ? `goal <= ${kGoalTotalMs} ms` : 'no goal';
  console.log(`  ${String(size).padStart(6)} links: content script tasks ${median(busy).toFixed(1)} ms (${goal}), ` +
              `longest ${median(longest).toFixed(1)} ms (goal <= ${kGoalSliceMs} ms; worst run ` +
              `${Math.max(...longest).toFixed(1)} ms); all that marking costs the page, layout and paint ` +
              `included: ${median(cost).toFixed(1)} ms more than the reference`);
}
