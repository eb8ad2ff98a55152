// The news alerts' settings panel, opened from the header or from the
// countdown card's line: alerts on or off, the leads, the release, medium
// news, and the families muted. Each change is written to the settings
// document at once and handed to the host as a new plan. Redrawn whole from
// the settings at every change.

import { TX } from './texts.js';
import { st } from './state.js';
import { $, actButton, el, keepTabInside } from './dom.js';
import { act } from './actions.js';
import { ALERT_LEADS, alertSettings } from './alerts.js';
import { EVENT_FAMILIES } from './report.js';
import { saveSettings } from './settings.js';
import { alertsAvailable, sendAlerts } from './alert_host.js';

/** Whether the panel is shown, and where the focus goes back to. */
const av = { open: false, back: null };

const fa = new Intl.NumberFormat('fa-IR');
const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** One check box, named by what it sets (`data-set`) and, for a list, its value. */
function checkBox(set, value, label, checked, disabled) {
  const box = el('input');
  box.type = 'checkbox';
  box.dataset.set = set;
  if (value !== null) box.value = String(value);
  box.checked = checked;
  box.disabled = disabled;
  const wrap = el('label', 'alck');
  wrap.append(box, el('span', '', label));
  return wrap;
}

function fieldset(cls, legend, items) {
  const set = el('fieldset', 'alset' + (cls ? ' ' + cls : ''));
  set.append(el('legend', '', legend), ...items);
  return set;
}

/** Draws the panel from the settings. */
export function renderAlerts() {
  const box = $('al');
  box.hidden = !av.open;
  if (!av.open) {
    box.replaceChildren();
    return;
  }
  const s = alertSettings(st.settingsDoc);
  const card = el('div', 'alcard');
  card.tabIndex = -1;
  const title = el('h2', '', TX.aTitle);
  title.id = 'alTitle';
  card.append(title, el('p', '', TX.aIntro));
  if (!alertsAvailable()) card.append(el('p', 'hint err', TX.aNoHost));
  // Until the journal's first snapshot the settings read are not the stored
  // ones: a write then would put a document of alerts alone in their place.
  if (!st.jReady) card.append(el('p', 'hint', TX.aWait));
  card.append(checkBox('on', null, TX.aOn, s.on, !st.jReady));
  const off = !s.on || !st.jReady;
  card.append(fieldset('', TX.aLeads, [
    ...ALERT_LEADS.map((lead) => checkBox('lead', lead, TX.aLead.replace('{lead}', fa.format(lead)), s.leads.includes(lead), off)),
    checkBox('release', null, TX.aRelease, s.release, off),
  ]));
  card.append(checkBox('medium', null, TX.aMedium, s.medium, off));
  card.append(fieldset('alfams', TX.aMuted,
    EVENT_FAMILIES.map((f) => checkBox('mute', f.id, f.label, s.muted.includes(f.id), off))));
  card.append(el('p', 'hint', TX.aSound));
  card.append(actButton('close', TX.aClose, 'alclose'));
  box.replaceChildren(card);
}

/** A list with `value` in or out, in the order of `all`. */
function toggled(list, value, on, all) {
  return all.filter((v) => (v === value ? on : list.includes(v)));
}

/**
 * A check box changed: the settings document's `alerts` member is written
 * with that one preference changed; members this version does not know, and
 * muted families it does not know, stay as they were.
 */
export function alertsChange(e) {
  const box = e.target.closest('input[data-set]');
  if (!box || !st.jReady) return;
  const s = alertSettings(st.settingsDoc);
  const stored = isRecord(st.settingsDoc.alerts) ? st.settingsDoc.alerts : {};
  const patch = {};
  const set = box.dataset.set;
  if (set === 'on' || set === 'release' || set === 'medium') patch[set] = box.checked;
  else if (set === 'lead') patch.leads = toggled(s.leads, Number(box.value), box.checked, ALERT_LEADS);
  else if (set === 'mute') {
    const known = EVENT_FAMILIES.map((f) => f.id);
    const unknown = Array.isArray(stored.muted) ? stored.muted.filter((id) => !known.includes(id)) : [];
    patch.muted = unknown.concat(toggled(s.muted, box.value, box.checked, known));
  } else return;
  saveSettings({ alerts: Object.assign({}, stored, patch) });
  sendAlerts();
  act.renderNext();
  // The box that changed keeps the focus in the redrawn panel.
  redraw(box);
}

function focusInside() {
  const box = $('al');
  (box.querySelector('input:not(:disabled)') || box.querySelector('.alcard')).focus({ preventScroll: true });
}

/**
 * Draws the open panel again. `keep` (else the box that had the focus) has
 * the focus in the new one; focus that was in the panel stays in it.
 */
function redraw(keep) {
  const inside = $('al').contains(document.activeElement);
  const box = keep || (inside ? document.activeElement : null);
  const selector = box && box.matches('input[data-set]')
    ? `input[data-set="${box.dataset.set}"]` + (box.hasAttribute('value') ? `[value="${box.value}"]` : '') : null;
  renderAlerts();
  const again = selector && $('al').querySelector(selector);
  if (again && !again.disabled) again.focus({ preventScroll: true });
  else if (inside) focusInside();
}

/** A journal snapshot: the settings may have changed, and the panel can now change them. */
export function alertsJournal() {
  if (av.open) redraw();
}

export function openAlerts() {
  if (av.open) return;
  av.open = true;
  av.back = document.activeElement;
  renderAlerts();
  focusInside();
}

export function closeAlerts() {
  if (!av.open) return;
  av.open = false;
  renderAlerts();
  const back = av.back && av.back.isConnected && av.back !== document.body ? av.back : $('alertsBtn');
  av.back = null;
  back.focus({ preventScroll: true });
}

/** Clicks inside the panel: its close button, or the shade around the card. */
export function alertsClick(e) {
  if (e.target === $('al') || e.target.closest('button[data-act="close"]')) closeAlerts();
}

/** Escape closes the panel; Tab stays inside it. */
export function alertsKey(e) {
  if (!av.open) return;
  if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    closeAlerts();
    return;
  }
  if (e.key === 'Tab') keepTabInside(e, [...$('al').querySelectorAll('input:not(:disabled), button:not(:disabled)')]);
}

/** Whether the panel is shown. */
export const alertsOpen = () => av.open;
