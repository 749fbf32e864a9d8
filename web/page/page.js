// SPDX-License-Identifier: MIT
// The page's side: it hands what the user typed or chose to the worker, where
// Korvel's library runs, and puts the results in place a piece per task, so
// that the page stays live however long they are.
/* global korvelBoot, KorvelTextView, KorvelScanTable */
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  // The names' Chinese labels come from the library with "ready".
  let labels = { repairs: {}, notices: {} };
  const kUnreadable = ['decodes-to-nothing', 'control-bytes', 'markers-astray', 'looks-cut'];

  // ---- The worker ---------------------------------------------------------

  const { worker, early } = korvelBoot;  // web/page/boot.js
  let nextId = 0;
  const waiting = new Map();  // request id -> its panel's handler of answers

  // Why the worker cannot serve (it never started, or it stopped), once that
  // is known: every request then answers with it at once, and so do those
  // still waiting.
  let failure = null;
  const kAdvice = '请换一个浏览器（如最新的 Firefox、Chrome 或 Edge）重新打开本页，或者把本页放在网站服务器上，用 http:// 地址打开';

  // Requests made before the worker is ready wait in its queue: nothing typed
  // before "ready" is lost.
  function request(message, onAnswer) {
    const id = ++nextId;
    if (failure) {
      queueMicrotask(() => onAnswer({ id, error: failure }));
    } else {
      waiting.set(id, onAnswer);
      worker.postMessage({ ...message, id });
    }
    return id;
  }

  // `why` the worker cannot go on: it never started, or (once ready) it stopped.
  function converterFailed(why) {
    if (failure) return;
    const started = document.body.dataset.korvel === 'ready';
    failure = started ? '转换程序已停止工作，请重新打开本页。' : `转换程序未能启动。${kAdvice}。`;
    $('status').textContent = started ? `转换程序出错，已停止工作（${why}）。请重新打开本页。`
      : `无法启动转换程序（${why}）。${kAdvice}。`;
    document.body.dataset.korvel = 'failed';
    const answers = [...waiting];
    waiting.clear();
    for (const [id, onAnswer] of answers) onAnswer({ id, error: failure });
  }

  const onWorkerMessage = ({ data }) => {
    if (data.kind === 'ready') {
      labels = data.labels;
      table.labels = labels;
      $('status').textContent = '已就绪：所有转换都在本页中完成。';
      document.body.dataset.korvel = 'ready';
      performance.mark('korvel-ready');
      return;
    }
    if (data.kind === 'failed') {
      converterFailed(`它的 WebAssembly 无法加载：${data.message}`);
      return;
    }
    const onAnswer = waiting.get(data.id);
    if (!onAnswer) return;
    const partial = ['progress', 'box', 'rows'].includes(data.kind) || (data.kind === 'scannedFile' && !data.last && !data.outOfMemory);
    if (!partial) waiting.delete(data.id);
    onAnswer(data);
  };

  // Each panel shows the results of its latest request only: a later press
  // supersedes an earlier one, whose answers are then dropped.
  function panel(container) {
    return {
      latest: 0,
      begin(id) {
        this.latest = id;
        container.dataset.state = 'working';
        container.setAttribute('aria-busy', 'true');
      },
      current(id) { return id === this.latest; },
      done() {
        container.dataset.state = 'done';
        container.setAttribute('aria-busy', 'false');
      },
    };
  }

  // Said to screen readers when a piece of work is done (the results
  // themselves are in their labelled boxes).
  function announce(text) {
    $('announce').textContent = text;
  }

  function setDownload(link, bytes, name, type) {
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    link.hidden = false;
  }

  // Copies `text`, or says that there is nothing to copy; `button` shows which.
  async function copyText(text, button) {
    const label = button.textContent;
    if (text === '') {
      button.textContent = '没有内容';
    } else {
      try {
        await navigator.clipboard.writeText(text);
        button.textContent = '已复制';
      } catch {
        button.textContent = '复制失败';
      }
    }
    button.classList.add('done');
    setTimeout(() => {
      button.textContent = label;
      button.classList.remove('done');
    }, 1200);
  }

  // ---- One address ----------------------------------------------------------

  const one = panel($('results'));
  const boxes = Object.fromEntries(['flashget', 'qqdl', 'thunder', 'plain'].map((id) => [id, new KorvelTextView.TextView($(id))]));
  let converted = null;  // the text the boxes show the results of

  function describeRepairs(repairs) {
    if (!repairs || repairs.length === 0) return '无';
    return repairs.map((name) => `${labels.repairs[name] ?? name} (${name})`).join('，');
  }

  function convert() {
    const address = $('address').value;
    $('hint').hidden = true;
    if (address === '') {  // as the window does: ask for an address
      $('messages').textContent = '请输入需下载的地址';
      announce('请输入需下载的地址');
      $('address').focus();
      return;
    }
    $('messages').textContent = '';
    const id = request({ kind: 'convert', address, tolerant: $('tolerant').checked }, showConversion);
    converted = address;
    one.begin(id);
  }

  function fillSize(id, text) {
    $(`${id}-size`).textContent = text.length > KorvelTextView.kLongText
      ? `（共 ${text.length.toLocaleString('zh-CN')} 个字符；复制按钮或 Ctrl+A、Ctrl+C 复制全部）` : '';
  }

  function showConversion(answer) {
    if (!one.current(answer.id)) return;
    if (answer.kind === 'box') {
      boxes[answer.field].set(answer.text);
      fillSize(answer.field, answer.text);
      return;
    }
    if (answer.error) {
      $('messages').textContent = `转换出错：${answer.error}`;
      announce('转换出错');
      one.done();
      return;
    }
    $('repairs').value = describeRepairs(answer.repairs);
    showHint(answer.notices ?? []);
    announce('转换完成');
    one.done();
  }

  // A link that reads as nothing useful says so, and offers the tolerant
  // reading where the exact one gave the result.
  function showHint(notices) {
    const unreadable = notices.filter((name) => kUnreadable.includes(name));
    const hint = $('hint');
    hint.hidden = unreadable.length === 0;
    if (hint.hidden) return;
    $('hint-text').textContent = `注意：${unreadable.map((name) => labels.notices[name] ?? name).join('；')}。`;
    $('hint-tolerant').hidden = $('tolerant').checked;
  }

  $('one-form').addEventListener('submit', (event) => {
    event.preventDefault();
    convert();
  });
  $('hint-tolerant').addEventListener('click', () => {
    $('tolerant').checked = true;
    onToleranceChanged();
  });

  // The switch governs both panels: what they show is converted again.
  function onToleranceChanged() {
    if (converted !== null && converted === $('address').value) convert();
    if (batchShown) runBatch();
  }
  $('tolerant').addEventListener('change', onToleranceChanged);

  document.querySelectorAll('button.copy[data-copy]').forEach((button) => {
    button.addEventListener('click', () => copyText(boxes[button.dataset.copy].text, button));
  });

  // ---- Many addresses -------------------------------------------------------

  const batch = panel($('batch-output'));
  const batchView = new KorvelTextView.TextView($('batch-output'));
  let batchShown = false;

  function runBatch() {
    const form = $('form').value;
    const id = request({ kind: 'batch', text: $('batch').value, form, tolerant: $('tolerant').checked },
      (answer) => showBatch(answer, form));
    batch.begin(id);
    $('batch-download').hidden = true;
  }
  $('batch-run').addEventListener('click', runBatch);

  function showBatch(answer, form) {
    if (!batch.current(answer.id)) return;
    batchShown = true;
    const bytes = answer.bytes ?? new Uint8Array(0);
    const text = new TextDecoder().decode(bytes);
    batchView.set(text);
    fillSize('batch-output', text);
    $('batch-messages').textContent = answer.error ? `批量转换出错：${answer.error}` : '';
    showNoticed(answer.noticed ?? []);
    const json = form === 'json';
    setDownload($('batch-download'), bytes, json ? 'korvel.jsonl' : `korvel-${form}.txt`,
      json ? 'application/jsonl' : 'text/plain');
    $('batch-download').textContent = json ? '下载 JSON Lines' : '下载 .txt';
    announce(answer.error ? '批量转换出错' : '批量转换完成');
    batch.done();
  }

  // What the lines' readings noticed, one line per kind with its count, the
  // lines themselves in a list to open.
  function showNoticed(noticed) {
    const kinds = new Map();
    const add = (label, line) => {
      if (!kinds.has(label)) kinds.set(label, []);
      kinds.get(label).push(line);
    };
    for (const { line, repairs, notices } of noticed) {
      for (const name of repairs) add(`已修复：${labels.repairs[name] ?? name}`, line);
      for (const name of notices) if (name !== 'repaired') add(labels.notices[name] ?? name, line);
    }
    const list = $('batch-noticed');
    list.replaceChildren(...[...kinds].map(([label, lines]) => {
      const item = document.createElement('details');
      const summary = document.createElement('summary');
      summary.textContent = `${label}：${lines.length} 行`;
      const where = document.createElement('p');
      where.textContent = `第 ${lines.join('、')} 行`;
      item.append(summary, where);
      return item;
    }));
  }

  $('batch-copy').addEventListener('click', (event) => copyText(batchView.text, event.currentTarget));

  // ---- Links in pages and files -----------------------------------------------

  const scan = panel($('scan-results'));
  const table = new KorvelScanTable.ScanTable($('scan-results'), { labels, onCopy: copyText });
  let scanned = { source: null, links: 0, errors: 0 };

  function startScan(message) {
    waiting.delete(scan.latest);  // a scan superseded says nothing more
    table.clear();
    $('scan-errors').replaceChildren();
    $('scan-summary').textContent = '';
    $('scan-download').hidden = true;
    scanned = { source: message.kind === 'scanFiles' ? { files: message.files } : { text: message.text }, links: 0, errors: 0 };
    const progress = $('scan-progress');
    progress.value = 0;
    progress.hidden = message.kind !== 'scanFiles';
    const id = request(message, (answer) => {
      if (!scan.current(answer.id)) return;
      if (answer.kind === 'progress') {
        progress.value = answer.total ? answer.read / answer.total : 1;
      } else if (answer.kind === 'rows') {
        table.add(answer);
      } else {
        showScanned(answer);
      }
    });
    scan.begin(id);
  }

  function scanFiles(files) {
    if (files.length === 0) return;
    startScan({ kind: 'scanFiles', files: Array.from(files) });
  }

  function listError(text) {
    $('scan-errors').append(Object.assign(document.createElement('li'), { textContent: text }));
  }

  // A file's (or the text's) end: its messages, and the summary after the last.
  function showScanned(answer) {
    const where = answer.name ? `文件“${answer.name}”` : '粘贴的文字';
    if (answer.unreadable) {
      listError(`无法读取${where}`);
      scanned.errors += 1;
    }
    for (const warning of answer.warnings ?? []) listError(`${where}：${warning}（这个链接超过 64 MiB，已跳过，与 korvel-cli 相同）`);
    if (answer.outOfMemory) listError(`${where}：内存不足，扫描停在这里；上面列出的是此前找到的链接。`);
    if (answer.error) listError(`扫描出错：${answer.error}`);
    scanned.links += answer.links ?? 0;
    if (answer.kind === 'scannedFile' && !answer.last && !answer.outOfMemory) return;
    $('scan-progress').value = 1;
    $('scan-summary').textContent = `找到 ${scanned.links} 个链接` + (scanned.errors ? `，${scanned.errors} 个文件无法读取` : '');
    announce($('scan-summary').textContent);
    offerScanDownload();
    scan.done();
  }

  // The JSON Lines are korvel-cli --scan --json's own, made when the user
  // first asks for them (the table needs far less), then downloaded.
  function offerScanDownload() {
    const link = $('scan-download');
    if (link.href) URL.revokeObjectURL(link.href);
    link.setAttribute('href', '#');  // a link to press, by keyboard too, until the file is made
    link.removeAttribute('download');
    link.dataset.state = 'idle';
    link.hidden = false;
  }

  $('scan-download').addEventListener('click', (event) => {
    const link = event.currentTarget;
    if (link.dataset.state === 'done') return;  // made already: the browser downloads it
    event.preventDefault();
    if (link.dataset.state === 'working') return;
    const forScan = scan.latest;
    link.dataset.state = 'working';
    request({ kind: 'scanJson', ...scanned.source }, (answer) => {
      if (!scan.current(forScan)) return;
      link.dataset.state = 'done';
      if (answer.error) {
        listError(`扫描出错：${answer.error}`);
        return;
      }
      setDownload(link, answer.blob, 'korvel-links.jsonl', 'application/jsonl');
      link.click();
    });
  });

  $('scan-file').addEventListener('change', (event) => scanFiles(event.target.files));
  $('scan-run').addEventListener('click', () => startScan({ kind: 'scanText', text: $('scan-text').value }));

  // Files dropped anywhere on the page are scanned.
  document.addEventListener('dragover', (event) => {
    if (!event.dataTransfer.types.includes('Files')) return;
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    document.body.classList.remove('dragging');
    if (event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    scanFiles(event.dataTransfer.files);
  });

  // For tests and scripts: the table's rows, all of them, and the whole text
  // of a result box (a long one is not the textarea's value).
  window.korvelScanRows = () => table.rows();
  window.korvelBoxText = (id) => (id === 'batch-output' ? batchView : boxes[id]).text;

  // A worker that the browser refuses to start, or whose script fails, says
  // no more than an error event, often without a message.
  const onWorkerError = (event) => {
    event.preventDefault();
    converterFailed(event.message || (document.body.dataset.korvel === 'ready' ? '后台线程意外结束' : '浏览器没有启动它的后台线程'));
  };

  if (korvelBoot.refused !== null) {
    converterFailed(`浏览器拒绝了它的后台线程：${korvelBoot.refused}`);
  } else {
    // What the worker said before this script ran, then the rest as it comes.
    worker.onmessage = onWorkerMessage;
    worker.onerror = onWorkerError;
    for (const event of early.splice(0)) (event.type === 'error' ? onWorkerError : onWorkerMessage)(event);
  }
})();
