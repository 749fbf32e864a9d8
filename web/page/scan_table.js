// SPDX-License-Identifier: MIT
// The table of found links, however many: the rows are kept as data, and
// only those in sight (and a margin) are in the page, so that a scan of
// hundreds of thousands of links costs the page what a screenful does.
// aria-rowcount and aria-rowindex keep it one table for screen readers;
// scrolling reaches every row.  A cell shows the start of a long link or
// address, with a button that copies all of it.
'use strict';

const KorvelScanTable = (() => {
  const kMargin = 20;      // rows laid out above and below those in sight
  const kCellChars = 200;  // a cell shows this much of a longer text

  class ScanTable {
    constructor(table, { labels, onCopy }) {
      this.table = table;
      this.scroller = table.closest('.table-wrap');
      this.body = table.tBodies[0] ?? table.createTBody();
      this.body.setAttribute('role', 'rowgroup');
      this.labels = labels;  // { repairs: name → label, notices: name → label }, set when the core is ready
      this.onCopy = onCopy;
      this.rowHeight = 0;
      this.scroller.addEventListener('scroll', () => this.draw());
      new ResizeObserver(() => this.draw()).observe(this.scroller);
      this.clear();
    }

    clear() {
      this.texts = [];    // link, address, link, address …
      this.repairs = [];  // a number per row: bit i is repair i
      this.notices = [];  // the same for notices
      this.drawn = { first: -1, last: -1, count: -1 };
      this.body.replaceChildren();
      this.update();
    }

    get count() { return this.repairs.length; }

    // A block of rows as the worker sends them.
    add({ texts, repairs, notices }) {
      const split = texts.split('\0');
      for (let i = 0; i < split.length; i += 1) this.texts.push(split[i]);
      for (const bits of repairs) this.repairs.push(bits);
      for (const bits of notices) this.notices.push(bits);
      this.update();
    }

    update() {
      this.table.dataset.count = String(this.count);
      this.table.setAttribute('aria-rowcount', String(this.count + 1));
      this.draw();
    }

    // Lays out the rows in sight, when they change.
    draw() {
      if (this.rowHeight === 0 && this.count > 0) this.rowHeight = this.measure();
      const height = this.rowHeight || 30;
      const top = Math.max(0, this.scroller.scrollTop - (this.table.tHead?.offsetHeight ?? 0));
      const first = Math.max(0, Math.floor(top / height) - kMargin);
      const last = Math.min(this.count, first + Math.ceil(this.scroller.clientHeight / height) + 2 * kMargin);
      if (first === this.drawn.first && last === this.drawn.last && this.count === this.drawn.count) return;
      const rows = [];
      if (first > 0) rows.push(spacer(first * height));
      for (let row = first; row < last; row += 1) rows.push(this.row(row));
      if (last < this.count) rows.push(spacer((this.count - last) * height));
      this.body.replaceChildren(...rows);
      this.drawn = { first, last, count: this.count };
    }

    // The height of one row, as laid out.
    measure() {
      const probe = this.row(0);
      this.body.replaceChildren(probe);
      return probe.getBoundingClientRect().height || 30;
    }

    row(index) {
      const tr = document.createElement('tr');
      tr.setAttribute('role', 'row');
      tr.setAttribute('aria-rowindex', String(index + 2));  // the header is row 1
      tr.append(this.cell(this.texts[2 * index], '链接'), this.cell(this.texts[2 * index + 1], '地址'),
        this.notes(index));
      return tr;
    }

    cell(text, what) {
      const td = document.createElement('td');
      td.setAttribute('role', 'cell');
      if (text.length <= kCellChars) {
        td.textContent = text;
        return td;
      }
      const start = document.createElement('span');
      start.textContent = `${text.slice(0, kCellChars)}…`;
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'copy-cell';
      button.textContent = '复制全部';
      button.setAttribute('aria-label', `复制整个${what}（共 ${text.length.toLocaleString('zh-CN')} 个字符）`);
      button.addEventListener('click', () => this.onCopy(text, button));
      td.append(button, start);  // the button first: the cell's end is cut off
      return td;
    }

    // What the reading noticed about the link (it looks cut, it reads as
    // nothing), and its repairs, by their Chinese labels.
    notes(index) {
      const td = document.createElement('td');
      td.setAttribute('role', 'cell');
      td.className = 'notes';
      const labels = [];
      for (const [bits, names] of [[this.notices[index], this.labels.notices], [this.repairs[index], this.labels.repairs]]) {
        Object.entries(names).forEach(([name, label], i) => {
          if ((bits >>> i) & 1 && name !== 'repaired') labels.push(label);
        });
      }
      td.textContent = labels.join('；');
      td.title = td.textContent;
      return td;
    }

    // The rows as [link, address], all of them, for whoever asks (tests, the
    // copy of a whole table).
    rows() {
      const rows = [];
      for (let i = 0; i < this.count; i += 1) rows.push([this.texts[2 * i], this.texts[2 * i + 1]]);
      return rows;
    }
  }

  // Stands for the rows out of sight, at their height.
  function spacer(height) {
    const tr = document.createElement('tr');
    tr.className = 'spacer';
    tr.setAttribute('aria-hidden', 'true');
    const td = document.createElement('td');
    td.colSpan = 3;
    td.style.height = `${height}px`;
    tr.append(td);
    return tr;
  }

  return { ScanTable };
})();
