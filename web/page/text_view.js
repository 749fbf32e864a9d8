// SPDX-License-Identifier: MIT
// A read-only result box that holds text of any length.  Short text stays in
// its textarea.  Long text (a link of megabytes, a batch of thousands of
// lines) would take the browser seconds to lay out there: it is shown by a
// view that lays out only the rows in sight, wrapped at the box's width, and
// scrolls through all of them; Ctrl+A then Ctrl+C (or the copy button) copy
// all of it.  The textarea keeps the whole text as its value, hidden.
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
      this.box.value = text;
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

    // Where each row starts: the text's own lines, each wrapped every
    // `columns` characters.
    layout() {
      const style = getComputedStyle(this.view);
      const probe = document.createElement('span');
      probe.textContent = 'M'.repeat(100);
      this.rows.replaceChildren(probe);
      const charWidth = probe.getBoundingClientRect().width / 100 || 8;
      this.rowHeight = parseFloat(style.lineHeight) || 18;
      const width = this.view.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      this.columns = Math.max(16, Math.floor(width / charWidth) - 1);  // a column spare for rounding
      const starts = [];
      const text = this.text;
      for (let line = 0; line <= text.length;) {
        const end = text.indexOf('\n', line);
        const stop = end < 0 ? text.length : end;
        for (let at = line; at < stop || at === line; at += this.columns) starts.push(at);
        if (end < 0) break;
        line = end + 1;
      }
      this.starts = Int32Array.from(starts);
      this.spacer.style.height = `${this.starts.length * this.rowHeight}px`;
      this.draw();
    }

    draw() {
      if (this.view.hidden || !this.starts) return;
      const first = Math.max(0, Math.floor(this.view.scrollTop / this.rowHeight) - kMargin);
      const last = Math.min(this.starts.length, first + Math.ceil(this.view.clientHeight / this.rowHeight) + 2 * kMargin);
      const rows = [];
      for (let row = first; row < last; row += 1) {
        // A row ends where the next begins (a wrap, or past a line feed).
        const start = this.starts[row];
        const next = row + 1 < this.starts.length ? this.starts[row + 1] : this.text.length;
        const piece = this.text.slice(start, Math.min(start + this.columns, next));
        rows.push(piece.endsWith('\n') ? piece.slice(0, -1) : piece);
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
