// The countdown box: the next high-importance event with a known time, the
// time left until it, and whether alerts will come for it. Redrawn every
// second and after each news or journal snapshot.

import { st } from './state.js';
import { countdownText, nextHigh, nextWhenText } from './next_event.js';
import { alertLine, alertSettings } from './alerts.js';
import { $ } from './dom.js';

// The event the box names now; its name and day are rewritten only when it changes.
let nextShown = null;

export function renderNext() {
  const now = Date.now();
  const next = nextHigh(st.news, now);
  const box = $('next');
  if (!next) {
    box.hidden = true;
    return;
  }
  box.hidden = false;
  if (next !== nextShown) {
    $('nextEv').textContent = next.ev.n;
    $('nextWhen').textContent = nextWhenText(next.ev, next.at);
    nextShown = next;
  }
  $('nextCd').textContent = countdownText(next.at - now);
  // Whether alerts will come for it; written only when it changes.
  const line = alertLine(alertSettings(st.settingsDoc), next.ev);
  if ($('nextAlert').textContent !== line) $('nextAlert').textContent = line;
}
