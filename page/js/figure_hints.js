// The hint line under each typed figure (P&L, net figure, cash flow, start
// balance): the number that will be stored when the figure is not written
// plainly, or a warning, with the input marked invalid, when it cannot be read
// and nothing will be stored for it. The hint follows the input's text, so it
// stays as long as the figure it speaks of.

import { figureHint } from './figures.js';
import { $ } from './dom.js';

// The figure inputs; each one's hint element is its id + "Hint".
export const FIGURE_FIELDS = ['pnl', 'net', 'cash', 'startBal'];

/** Shows the hint of one figure input, by its id, for the text it holds now. */
export function showFigureHint(id) {
  const input = $(id);
  const box = $(id + 'Hint');
  const h = figureHint(input.value);
  if (h && h.bad) input.setAttribute('aria-invalid', 'true');
  else input.removeAttribute('aria-invalid');
  box.classList.toggle('bad', Boolean(h && h.bad));
  box.hidden = !h;
  if (!h) {
    box.replaceChildren();
    return;
  }
  // Text nodes only; the figure is a left-to-right island in the Persian line.
  const parts = [h.label];
  if (h.figure) {
    const figure = document.createElement('bdi');
    figure.dir = 'ltr';
    figure.textContent = h.figure;
    parts.push(figure);
  }
  box.replaceChildren(...parts);
}

/** Shows every figure input's hint; after the form or the start balance is refilled. */
export function showFigureHints() {
  for (const id of FIGURE_FIELDS) showFigureHint(id);
}
