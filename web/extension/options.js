// SPDX-License-Identifier: MIT
// The options page: every change is saved at once.
'use strict';

(async () => {
  const marking = document.getElementById('marking');
  const clickOpens = document.getElementById('click-opens');
  const showMarks = document.getElementById('show-marks');
  const tolerant = document.getElementById('reading-tolerant');
  const exact = document.getElementById('reading-exact');
  const sites = document.getElementById('excluded-sites');
  const status = document.getElementById('status');

  const settings = await KorvelSettings.load();
  marking.checked = settings.marking;
  clickOpens.checked = settings.clickOpens;
  showMarks.checked = settings.showMarks;
  (settings.tolerant ? tolerant : exact).checked = true;
  sites.value = settings.excludedSites.join('\n');
  document.body.dataset.state = 'ready';

  async function save() {
    const excludedSites = KorvelSettings.parseSites(sites.value);
    await KorvelSettings.save({marking: marking.checked, clickOpens: clickOpens.checked, showMarks: showMarks.checked,
                               tolerant: tolerant.checked, excludedSites});
    status.textContent = '已保存';
  }
  for (const control of [marking, clickOpens, showMarks, tolerant, exact]) control.addEventListener('change', save);
  sites.addEventListener('change', save);  // on leaving the box
  sites.addEventListener('input', () => { status.textContent = ''; });
})();
