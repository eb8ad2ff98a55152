// Run by the Linux window when the user closes it, as the body of an async
// function: the page stores what is still pending (the day's form, the start
// balance) before the window goes. The window closes when this settles, or
// after a time limit when it does not.
// Keys typed just before the close reach the form first.
const settled = window.__hjKeysSettled;
if (typeof settled === 'function') await settled();
const finish = window.__hjBeforeClose;
if (typeof finish === 'function') await finish();
