// Composition: wires every handler, starts the countdown and draws the page
// once. Runs last, when every other file of the page script has run.

$('prev').addEventListener('click', () => stepMonth(-1));
$('nxt').addEventListener('click', () => stepMonth(1));
$('toToday').addEventListener('click', goToday);
$('months').addEventListener('click', (e) => {
  const b = e.target.closest('button');
  if (b) showMonth(Number(b.dataset.m));
});
$('grid').addEventListener('click', (e) => {
  const b = e.target.closest('button.day');
  if (b) select(b.dataset.k);
});
$('startBal').addEventListener('input', startBalInput);

setInterval(renderNext, 1000);

renderCal();
renderDay();
setJournalEnabled(false);
