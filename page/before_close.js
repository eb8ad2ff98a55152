// Run by the Linux window when the user closes it, as the body of an async
// function: the page stores what is still pending (the day's form, the start
// balance) before the window goes. The window closes when this settles, or
// after a time limit when it does not.
// Keys typed just before the close reach the form first. The window may say
// how many key presses it handed the page (`keys`); without it the page waits
// for a quiet moment.
const settled = window.__hjKeysSettled;
if (typeof settled === 'function') await settled(typeof keys === 'number' ? keys : undefined);
const finish = window.__hjBeforeClose;
if (typeof finish === 'function') await finish();
