// Boot and the sync status. Boot asks the facade for the database and the
// user, subscribes to the news and then to the user's journal, and from then
// on turns every snapshot into page state and fresh views. The header's sync
// status says whether news is arriving and how fresh it is.

import { TX } from './texts.js';
import { st } from './state.js';
import { journalFrom, mergeJournal, newsFrom, newsSync } from './snapshots.js';
import { $ } from './dom.js';
import { edit, unsaved } from './editing.js';
import { act } from './actions.js';
import { settingsRead } from './settings.js';

const SLOW_NEWS_MS = 10000;

// True once fresh news or a news warning has come; the slow-news text is
// shown only before that.
let gotNews = false;

// The slow-news timer, armed once when boot has the database; null when it
// has fired or been cancelled.
let slowTimer = null;

/** The sync status: its state class ("ok", "warn") and its text. */
function setSync(cls, txt) {
  $('sync').className = 'sync ' + cls;
  $('syncTxt').textContent = txt;
}

function cancelSlowNews() {
  clearTimeout(slowTimer);
  slowTimer = null;
}

/** Installed as window.__hjNewsStatus: the pipeline reports a refresh that brought nothing. */
function newsStatus(cls, txt) {
  if (cls === 'warn') {
    gotNews = true;
    cancelSlowNews();
  }
  setSync(cls, txt);
}

/** A news snapshot: new months, the sync status, then calendar, day panel (news mode) and countdown. */
export function onNews(snap) {
  st.news = newsFrom(snap);
  const fromCache = Boolean(snap.metadata && snap.metadata.fromCache);
  // Cached months do not end the wait: the refresh may still fail or stall.
  if (!fromCache) {
    gotNews = true;
    cancelSlowNews();
  }
  const sync = newsSync(st.news, fromCache, Date.now());
  if (sync) setSync(sync.cls, sync.txt);
  act.renderCal();
  act.renderDay(true);
  act.renderNext();
  act.sendAlerts();
  // A day whose write failed is tried again whenever news shows the app is working.
  act.retryFailed();
}

function onNewsError() {
  cancelSlowNews();
  setSync('warn', TX.newsLost);
}

/**
 * A journal snapshot. Entries are filed by their `date`; "settings" gives the
 * start balance. Records the page holds that are newer than the snapshot
 * (days not stored yet, the day being edited) stay. The first snapshot fills
 * the form; a later one refills it only when no edit is pending, and never
 * the field that has the focus, so what is being typed survives.
 */
export function onJournal(snap) {
  const { journal, settings } = journalFrom(snap);
  if (settings || !st.jReady) settingsRead(settings ? settings.doc : {});
  if (settings) {
    st.startBal = settings.startBal;
    // A start balance being typed, or waiting for its write, is newer than the snapshot.
    const input = $('startBal');
    if (document.activeElement !== input && edit.sbTimer === null) {
      input.value = settings.startBal === null ? '' : String(settings.startBal);
      act.showFigureHint('startBal');
    }
  }
  const firstLoad = !st.jReady;
  // The form is about to be filled for the first time: an edit it holds goes into the state first.
  if (firstLoad) act.collectForm();
  const pending = new Set(unsaved);
  if (edit.dirtyKey !== null) pending.add(edit.dirtyKey);
  st.journal = mergeJournal(journal, st.journal, pending);
  st.jReady = true;
  if (firstLoad) act.loadJournalForm();
  else if (edit.dirtyKey === null) act.loadJournalForm(true);
  act.renderCal();
  // The settings are known from the first journal snapshot on: the alerts can be planned and changed.
  act.renderNext();
  act.sendAlerts();
  act.alertsJournal();
}

function onJournalError() {
  act.setJournalEnabled(false);
  act.setStatus(TX.journalUnavailable, 'st err');
}

/** The facade's `use(name)`, or null when there is no facade or the call fails. */
async function facadeUse(name) {
  try {
    return window.claude ? await window.claude.use(name) : null;
  } catch (e) {
    return null;
  }
}

/** The user id, or null when there is no user or the lookup fails. */
async function userId() {
  const user = await facadeUse('user');
  if (!user) return null;
  try {
    return await user.id();
  } catch (e) {
    return null;
  }
}

/** Subscribes to a collection for good; a facade that throws counts as the subscription's error. */
function subscribe(db, path, onSnap, onError) {
  try {
    db.collection(path).onSnapshot(onSnap, onError);
  } catch (e) {
    onError(e);
  }
}

/**
 * Starts the page's data: the news subscription first, then the user lookup
 * and the journal subscription, so news and journal load side by side.
 * Without a database, or without a user, the page says so and stays usable
 * for browsing.
 */
export async function boot() {
  const db = await facadeUse('db');
  if (!db) {
    setSync('warn', TX.offline);
    st.uidChecked = true;
    act.setJournalEnabled(false);
    return;
  }
  st.db = db;
  gotNews = false;
  slowTimer = setTimeout(() => {
    slowTimer = null;
    if (!gotNews) setSync('warn', TX.slowNews);
  }, SLOW_NEWS_MS);
  window.__hjNewsStatus = newsStatus;
  subscribe(db, 'news', onNews, onNewsError);

  const uid = await userId();
  st.uidChecked = true;
  if (!uid) {
    act.setJournalEnabled(false);
    return;
  }
  st.uid = uid;
  subscribe(db, 'data/users/' + uid, onJournal, onJournalError);
}
