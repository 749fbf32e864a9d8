// SPDX-License-Identifier: MIT
// The extension's settings, kept in chrome.storage.local (never synced: nothing
// leaves the browser), and the one rule about which sites are left alone.
// Content scripts and pages load it as a script, the background imports it
// as a module: either way it is globalThis.KorvelSettings.

globalThis.KorvelSettings = {
  defaults: Object.freeze({
    marking: true,       // mark links on pages
    clickOpens: false,   // a click on a marked link opens its plain address
    tolerant: true,      // read links as found on pages (korvel-cli --tolerant); false: the exact rules
    showMarks: true,     // a small visible mark after each marked link
    excludedSites: [],   // host names left alone, each with its subdomains
  }),

  async load() {
    const stored = await chrome.storage.local.get(Object.keys(KorvelSettings.defaults));
    return {...KorvelSettings.defaults, ...stored};
  },

  save(changes) {
    return chrome.storage.local.set(changes);
  },

  // One host name per line or comma; schemes, paths and ports are dropped, so
  // a pasted address works too.
  parseSites(text) {
    const sites = [];
    for (const entry of String(text).split(/[\s,]+/)) {
      const host = entry.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '').replace(/[/:?#].*$/, '').replace(/^\*?\./, '');
      if (host && !sites.includes(host.toLowerCase())) sites.push(host.toLowerCase());
    }
    return sites;
  },

  siteExcluded(hostname, excludedSites) {
    const host = String(hostname).toLowerCase();
    return excludedSites.some((site) => host === site || host.endsWith('.' + site));
  },
};
