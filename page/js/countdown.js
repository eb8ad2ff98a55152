// The countdown box: the next high-importance event with a known time, and
// the time left until it. Redrawn every second and after each news snapshot.

import { st } from './state.js';
import { countdownText, nextHigh, nextWhenText } from './next_event.js';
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
}
