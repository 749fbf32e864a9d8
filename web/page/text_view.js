// SPDX-License-Identifier: MIT
// A read-only result box that holds text of any length.  Short text stays in
// its textarea.  Long text (a link of megabytes, a batch of thousands of
// lines) would take the browser seconds to lay out there: it is shown by a
// view that lays out only the rows in sight, wrapped at the box's width, and
// scrolls through all of them; Ctrl+A then Ctrl+C (or the copy button) copy
// all of it.  Long text never goes into the textarea, hidden then: setting a
// textarea's value costs the browser about 12 ms a megabyte on the page's
// thread (and as much again to replace it), where the view lays out only
// what is in sight.  `text` is what the box shows, short or long.
'use strict';

const KorvelTextView = (() => {
  const kLongText = 20000;  // characters; up to this a textarea lays its text out quickly
  const kMargin = 30;       // rows laid out above and below those in sight

  class TextView {
    constructor(textarea) {
      this.box = textarea;
      this.text = '';
      this.view = document.createElement('div');
      this.view.className = 'long-view';
      this.view.hidden = true;
      this.view.tabIndex = 0;
      this.view.setAttribute('role', 'textbox');
      this.view.setAttribute('aria-readonly', 'true');
      this.view.setAttribute('aria-multiline', 'true');
      const label = textarea.labels?.[0];
      if (label) {
        label.id ||= `${textarea.id}-label`;
        this.view.setAttribute('aria-labelledby', label.id);
        label.addEventListener('click', () => { if (!this.view.hidden) this.view.focus(); });
      }
      const described = textarea.getAttribute('aria-describedby');
      if (described) this.view.setAttribute('aria-describedby', described);
      this.spacer = document.createElement('div');
      this.spacer.className = 'long-view-spacer';
      this.rows = document.createElement('div');
      this.rows.className = 'long-view-rows';
      this.view.append(this.spacer, this.rows);
      textarea.after(this.view);
      this.allSelected = false;
      this.view.addEventListener('scroll', () => this.draw());
      this.view.addEventListener('keydown', (event) => this.key(event));
      this.view.addEventListener('copy', (event) => this.copy(event));
      this.view.addEventListener('pointerdown', () => this.selectAll(false));
      new ResizeObserver(() => { if (!this.view.hidden) this.layout(); }).observe(this.view);
    }

    get long() { return this.text.length > kLongText; }

    set(text) {
      this.text = text;
      this.box.value = this.long ? '' : text;
      this.box.hidden = this.long;
      this.view.hidden = !this.long;
      this.selectAll(false);
      if (this.long) {
        this.view.scrollTop = 0;
        this.layout();
      } else {
        this.rows.textContent = '';
      }
    }

    // Rows are the text's own lines, each wrapped every `columns` characters.
    // What is kept is where each line starts and how many rows come before
    // it: a link of megabytes is one line, whatever its rows.
    layout() {
      const style = getComputedStyle(this.view);
      const probe = document.createElement('span');
      probe.textContent = 'M'.repeat(100);
      this.rows.replaceChildren(probe);
      const charWidth = probe.getBoundingClientRect().width / 100 || 8;
      this.rowHeight = parseFloat(style.lineHeight) || 18;
      const width = this.view.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      this.columns = Math.max(16, Math.floor(width / charWidth) - 1);  // a column spare for rounding
      const text = this.text;
      const lineStarts = [0];
      for (let end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n', end + 1)) lineStarts.push(end + 1);
      this.lineStarts = Int32Array.from(lineStarts);
      this.rowsBefore = new Float64Array(lineStarts.length + 1);
      for (let line = 0; line < lineStarts.length; line += 1) {
        const length = this.lineEnd(line) - lineStarts[line];
        this.rowsBefore[line + 1] = this.rowsBefore[line] + Math.max(1, Math.ceil(length / this.columns));
      }
      this.rowTotal = this.rowsBefore[lineStarts.length];
      this.spacer.style.height = `${this.rowTotal * this.rowHeight}px`;
      this.draw();
    }

    // Where line `line` ends, before its line feed.
    lineEnd(line) {
      return line + 1 < this.lineStarts.length ? this.lineStarts[line + 1] - 1 : this.text.length;
    }

    // The text of row `row`, found from the line it lies in.
    rowText(row, line) {
      const start = this.lineStarts[line] + (row - this.rowsBefore[line]) * this.columns;
      return this.text.slice(start, Math.min(start + this.columns, this.lineEnd(line)));
    }

    // The line that row `row` lies in: the last whose first row is at most `row`.
    lineOfRow(row) {
      let low = 0;
      let high = this.lineStarts.length - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (this.rowsBefore[middle] <= row) low = middle;
        else high = middle - 1;
      }
      return low;
    }

    draw() {
      if (this.view.hidden || !this.lineStarts) return;
      const first = Math.max(0, Math.floor(this.view.scrollTop / this.rowHeight) - kMargin);
      const last = Math.min(this.rowTotal, first + Math.ceil(this.view.clientHeight / this.rowHeight) + 2 * kMargin);
      const rows = [];
      for (let row = first, line = this.lineOfRow(first); row < last; row += 1) {
        while (row >= this.rowsBefore[line + 1]) line += 1;
        rows.push(this.rowText(row, line));
      }
      this.rows.style.transform = `translateY(${first * this.rowHeight}px)`;
      this.rows.textContent = rows.join('\n');
    }

    selectAll(on) {
      this.allSelected = on;
      this.view.classList.toggle('all-selected', on);
      if (on) window.getSelection()?.removeAllRanges();
    }

    key(event) {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
        event.preventDefault();
        this.selectAll(true);
      } else if (event.key === 'Escape') {
        this.selectAll(false);
      }
    }

    // Ctrl+C after Ctrl+A (or with nothing selected in the rows in sight)
    // copies the whole text; a selection made with the mouse copies itself.
    copy(event) {
      const selection = window.getSelection();
      const selected = selection && !selection.isCollapsed && this.view.contains(selection.anchorNode);
      if (selected && !this.allSelected) return;
      event.preventDefault();
      event.clipboardData.setData('text/plain', this.text);
    }
  }

  return { TextView, kLongText };
})();
