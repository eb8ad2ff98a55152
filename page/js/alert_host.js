// The news alerts between the page and the host. The page plans (alerts.js)
// and hands the host the next day's alerts (hjAlerts); the host shows each
// from its own timer, because a hidden or minimised page's timers may be
// throttled to once a minute or worse, and tells the page what it showed
// (window.__hjAlertShown). The keys shown are kept in local storage
// ("gj-alerts-shown"): a restart within an alert's minute does not repeat it.
//
// Local storage rather than the settings document: the record changes at
// every alert and belongs to this machine's profile; in the settings document
// it would be a durable journal write per alert and travel with backups,
// whose restore would bring back stale marks. Losing it (a cleared profile)
// can only repeat an alert still in its minute.

import { st } from './state.js';
import { DAY_KEY } from './dates.js';
import { alertSettings, keptShown, planAlerts } from './alerts.js';
import { nat } from './dom.js';
import { act } from './actions.js';

const SHOWN_KEY = 'gj-alerts-shown';

// When the page started: no alert for an event before it.
const started = Date.now();

/** Key to when it was shown (Unix ms); read once, at start. @type {Map<string, number>} */
let shown = new Map();
try {
  const stored = JSON.parse(localStorage.getItem(SHOWN_KEY) || '{}');
  if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
    for (const key of Object.keys(stored)) if (typeof stored[key] === 'number') shown.set(key, stored[key]);
  }
} catch (e) {
  // No storage, or not JSON: nothing is known to have been shown.
}

function saveShown() {
  shown = keptShown(shown, Date.now());
  try {
    localStorage.setItem(SHOWN_KEY, JSON.stringify(Object.fromEntries(shown)));
  } catch (e) {
    // Storage full or unavailable: the record lives on in memory for this run.
  }
}

// The schedule last handed over, as sent: an unchanged plan is not sent again.
let sent = null;

/**
 * Plans the alerts from the page's state and hands them to the host. Waits
 * for the journal's first snapshot, which brings the settings: until then an
 * alert the user turned off could be planned from the defaults.
 */
export function sendAlerts() {
  const send = nat('hjAlerts');
  if (!send || !st.jReady) return;
  const plan = planAlerts(st.news, alertSettings(st.settingsDoc), Date.now(), shown, started);
  const text = JSON.stringify(plan);
  if (text === sent) return;
  sent = text;
  send(text).catch(() => {
    // Refused (a host that does not know the call): tried again at the next change.
    sent = null;
  });
}

/** Installed as window.__hjAlertShown: the host showed an alert with these keys. */
export function alertShown(keys) {
  if (!Array.isArray(keys)) return;
  const now = Date.now();
  for (const key of keys) if (typeof key === 'string') shown.set(key, now);
  saveShown();
  sendAlerts();
}

/** Whether the host can show alerts at all (the desktop app, not a plain browser). */
export const alertsAvailable = () => nat('hjAlerts') !== null;

/**
 * Installed as window.__hjAlertOpen: the user clicked an alert (the host has
 * brought the window to the front); its day opens in the month view.
 */
export function alertOpen(day) {
  if (typeof day !== 'string' || !DAY_KEY.test(day)) return;
  act.closeAlerts();
  act.closeReport();
  act.select(day);
}
