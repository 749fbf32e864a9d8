// SPDX-License-Identifier: MIT
// The page's side: it hands what the user typed or chose to the worker, where
// korvel-cli runs, and puts the results in place a piece per task, so that the
// page stays live however long they are.
/* global korvelBoot */
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  // Chinese names of the repairs that korvel-cli --tolerant reports.
  const kRepairNames = {
    'trimmed': '去掉链接两边的空白、引号或尖括号',
    'scheme-case': '协议名改为小写',
    'html-references': '还原 HTML 字符引用',
    'percent-encoding': '还原百分号编码',
    'referrer-tail': '去掉 & 及其后的来源尾巴',
    'blanks-inside': '去掉链接中的空白和换行',
    'trailing-slash': '去掉末尾多余的 /',
    'url-safe-alphabet': '把 - 和 _ 读作 + 和 /',
    'junk-after-base64': '去掉 Base64 之后的多余字符',
    'stray-character': '去掉末尾落单的字符',
    'missing-padding': '补上缺少的 = 填充',
    'extra-padding': '去掉多余的 = 填充',
    'markers-missing': '缺少标记，保留全部解码内容',
    'zero-byte': '地址在零字节处截止',
    'nested-link': '地址本身是链接，已继续解开',
    'nesting-too-deep': '嵌套超过 8 层，停止解开',
  };

  // ---- The worker ---------------------------------------------------------

  const { worker, early } = korvelBoot;  // web/page/boot.js
  let nextId = 0;
  const waiting = new Map();  // request id -> its panel's handler of answers

  function request(message, onAnswer) {
    const id = ++nextId;
    waiting.set(id, onAnswer);
    worker.postMessage({ ...message, id });
    return id;
  }

  const onWorkerMessage = ({ data }) => {
    if (data.kind === 'ready') {
      $('status').textContent = '已就绪：所有转换都在本页中完成。';
      document.body.dataset.korvel = 'ready';
      performance.mark('korvel-ready');
      return;
    }
    if (data.kind === 'failed') {
      $('status').textContent = `无法加载转换程序：${data.message}`;
      document.body.dataset.korvel = 'failed';
      return;
    }
    const onAnswer = waiting.get(data.id);
    if (!onAnswer) return;
    const partial = ['progress', 'box', 'rows'].includes(data.kind) || (data.kind === 'scannedFile' && !data.last);
    const finished = !partial;
    if (finished) waiting.delete(data.id);
    onAnswer(data);
  };
  worker.onmessage = onWorkerMessage;
  early.splice(0).forEach(onWorkerMessage);
  worker.onerror = (event) => {
    event.preventDefault();
    $('status').textContent = `转换程序出错：${event.message}`;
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

  // ---- One address ----------------------------------------------------------

  const one = panel($('results'));

  function describeRepairs(repairs) {
    if (!repairs || repairs.length === 0) return '无';
    return repairs.map((name) => kRepairNames[name] ? `${kRepairNames[name]} (${name})` : name).join('，');
  }

  function convert() {
    const id = request({ kind: 'convert', address: $('address').value, tolerant: $('tolerant').checked }, showConversion);
    one.begin(id);
  }

  // A box whose text is this long shows only its start: laying out megabytes
  // of text would stall the page for seconds.  Its value holds the whole text.
  const kLongText = 20000;
  const kPreview = 4000;

  function fillBox(box, text) {
    const wrap = box.closest('.box-wrap');
    const long = text.length > kLongText;
    wrap.toggleAttribute('data-long', long);
    wrap.querySelector('.preview').textContent = long ? `${text.slice(0, kPreview)}…` : '';
    $(`${box.id}-size`).textContent = long
      ? `（共 ${text.length.toLocaleString('zh-CN')} 个字符，这里只显示开头；复制或下载得到全部）` : '';
    box.value = text;
  }

  function showConversion(answer) {
    if (!one.current(answer.id)) return;
    if (answer.kind === 'box') {
      fillBox($(answer.field), answer.text);
      return;
    }
    $('repairs').value = describeRepairs(answer.repairs);
    $('messages').textContent = answer.stderr.trim();
    announce(answer.error ? '转换出错' : '转换完成');
    one.done();
  }

  $('one-form').addEventListener('submit', (event) => {
    event.preventDefault();
    convert();
  });

  document.querySelectorAll('button.copy').forEach((button) => {
    button.addEventListener('click', async () => {
      const box = $(button.dataset.copy);
      try {
        await navigator.clipboard.writeText(box.value);
      } catch {
        box.select();
        document.execCommand('copy');
      }
      button.textContent = '已复制';
      button.classList.add('done');
      setTimeout(() => {
        button.textContent = '复制';
        button.classList.remove('done');
      }, 1200);
    });
  });

  // ---- Many addresses -------------------------------------------------------

  const batch = panel($('batch-output'));

  $('batch-run').addEventListener('click', () => {
    const form = $('form').value;
    const id = request({ kind: 'batch', text: $('batch').value, form, tolerant: $('tolerant').checked },
      (answer) => showBatch(answer, form));
    batch.begin(id);
    $('batch-download').hidden = true;
  });

  function showBatch(answer, form) {
    if (!batch.current(answer.id)) return;
    announce(answer.error ? '批量转换出错' : '批量转换完成');
    fillBox($('batch-output'), new TextDecoder().decode(answer.bytes ?? new Uint8Array(0)));
    $('batch-messages').textContent = answer.stderr.trim();
    const json = form === 'json';
    setDownload($('batch-download'), answer.bytes ?? new Uint8Array(0), json ? 'korvel.jsonl' : `korvel-${form}.txt`,
      json ? 'application/jsonl' : 'text/plain');
    $('batch-download').textContent = json ? '下载 JSON Lines' : '下载 .txt';
    batch.done();
  }

  // ---- Links in pages and files -----------------------------------------------

  const scan = panel($('scan-results'));
  let scanned = { source: null, links: 0, errors: 0 };

  function startScan(message) {
    waiting.delete(scan.latest);  // a scan superseded says nothing more
    const table = $('scan-results');
    table.querySelectorAll('tbody').forEach((body) => body.remove());
    $('scan-errors').replaceChildren();
    $('scan-summary').textContent = '';
    $('scan-download').hidden = true;
    scanned = { source: message.kind === 'scanFiles' ? { files: message.files } : { text: message.text }, links: 0, errors: 0 };
    const progress = $('scan-progress');
    progress.value = 0;
    progress.hidden = message.kind !== 'scanFiles';
    const rows = new TextDecoder();
    const id = request(message, (answer) => {
      if (!scan.current(answer.id)) return;
      if (answer.kind === 'progress') {
        progress.value = answer.total ? answer.read / answer.total : 1;
      } else if (answer.kind === 'rows') {
        appendBlock(rows.decode(answer.bytes));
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

  // A file's (or the text's) end: its messages, and the summary after the last.
  function showScanned(answer) {
    const unreadable = answer.stderr.split('\n').filter((line) => line.includes('cannot read'));
    for (const line of unreadable) {
      const item = document.createElement('li');
      item.textContent = answer.name ? `无法读取文件“${answer.name}”：${line}` : line;
      $('scan-errors').append(item);
      scanned.errors += 1;
    }
    if (answer.error) $('scan-errors').append(Object.assign(document.createElement('li'), { textContent: answer.stderr }));
    scanned.links += answer.links ?? 0;
    if (answer.kind === 'scannedFile' && !answer.last) return;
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
        $('scan-errors').append(Object.assign(document.createElement('li'), { textContent: answer.stderr }));
        return;
      }
      setDownload(link, answer.blob, 'korvel-links.jsonl', 'application/jsonl');
      link.click();
    });
  });

  // Rows come a block (tbody) at a time, as the worker makes them, each
  // message in a task of its own.  The blocks are laid out as blocks, not as
  // one table, so that adding one does not lay out again all the rows before
  // it, and blocks out of sight not at all (style.css).
  function appendBlock(html) {
    const body = document.createElement('tbody');
    body.setAttribute('role', 'rowgroup');
    body.innerHTML = html;
    $('scan-results').append(body);
  }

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
})();
