'use strict';

// Trellune web client, demo edition: a static board, a count of visits kept
// in local storage and in a cookie, and a panel that shows what the desktop
// bridge offers when the page runs inside the desktop app.

const VISITS_KEY = 'trellune.visits';
const VISITS_COOKIE = 'trellune_visits';

function readCookie(name) {
  const entry = document.cookie.split('; ').find((part) => part.startsWith(name + '='));
  return entry ? decodeURIComponent(entry.slice(name.length + 1)) : null;
}

function countVisit() {
  const local = (parseInt(localStorage.getItem(VISITS_KEY), 10) || 0) + 1;
  localStorage.setItem(VISITS_KEY, String(local));
  const cookie = (parseInt(readCookie(VISITS_COOKIE), 10) || 0) + 1;
  document.cookie = `${VISITS_COOKIE}=${cookie}; Max-Age=31536000; Path=/; Secure; SameSite=Lax`;
  return { local, cookie };
}

function show(id, text, isError = false) {
  const element = document.getElementById(id);
  element.textContent = text;
  element.classList.toggle('error', isError);
}

// Rows of the bridge panel: a label and a call on the page bridge object.
const BRIDGE_ROWS = [
  ['Application', (bridge) => bridge.app.getName()],
  ['Version', (bridge) => bridge.app.getVersion()],
  ['Shell version', (bridge) => bridge.app.getShellVersion()],
];

async function fillBridgePanel() {
  const present = window.isTrellune === true;
  show('bridge-present', present ? 'Yes' : 'No (browser)');
  const bridge = window.__TRELLUNE__;
  if (!present || !bridge || !bridge.app) return;
  const list = document.getElementById('bridge');
  for (const [label, call] of BRIDGE_ROWS) {
    const dt = document.createElement('dt');
    dt.textContent = label;
    const dd = document.createElement('dd');
    dd.textContent = '…';
    list.append(dt, dd);
    try {
      dd.textContent = String(await call(bridge));
    } catch (error) {
      dd.textContent = String(error && error.message ? error.message : error);
      dd.classList.add('error');
    }
  }
}

async function syncSession(visits) {
  const dot = document.getElementById('sync-dot');
  try {
    const response = await fetch('/api/session', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        event: 'load',
        localVisits: visits.local,
        cookieVisits: visits.cookie,
        isTrellune: window.isTrellune === true,
        viewport: [window.innerWidth, window.innerHeight],
      }),
    });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    dot.className = 'dot ok';
    show('sync-text', 'Synced');
  } catch (error) {
    dot.className = 'dot error';
    show('sync-text', 'Offline');
  }
}

window.addEventListener('load', () => {
  const visits = countVisit();
  show('visits-local', String(visits.local));
  show('visits-cookie', String(visits.cookie));
  show('viewport', `${window.innerWidth} × ${window.innerHeight}`);
  fillBridgePanel();
  syncSession(visits);
});
