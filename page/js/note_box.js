// The journal's text box. A browser's textarea holds its whole text in one
// text node, which the engine lays out again at every keystroke: in WebKitGTK
// a 33,000-character note cost about 200 ms a key. This box is an editable
// block (plain text only) that holds each stored paragraph in a block of its
// own, so a keystroke lays out the paragraph it is in. It keeps the part of a
// textarea the page uses: `value`, `disabled` and `setSelectionRange` to put
// the caret at the end; the rest (focus, input events) is the element's own.

/**
 * The box's text: blocks are lines, a line break inside a block (typed with
 * Enter, which inserts "\n" into preserved white space, or a <br>) is one too,
 * and the <br> or "\n" an engine keeps as the last thing of a block to give an
 * empty last line its height is not.
 * @param {Node} root
 * @returns {string}
 */
function noteText(root) {
  const isBlock = (node) => node.nodeType === 1 && (node.nodeName === 'DIV' || node.nodeName === 'P');
  const inline = (node, last) => {
    // A line feed ending a block is not shown (white space rules): the engine
    // adds one to give a last empty line its height, as it adds a <br>.
    if (node.nodeType === 3) return last && node.data.endsWith('\n') ? node.data.slice(0, -1) : node.data;
    if (node.nodeName === 'BR') return last ? '' : '\n';
    let text = '';
    const kids = node.childNodes;
    for (let i = 0; i < kids.length; i++) {
      const part = inline(kids[i], last && i === kids.length - 1);
      text += isBlock(kids[i]) && text !== '' && !text.endsWith('\n') ? '\n' + part : part;
    }
    return text;
  };
  const lines = [];
  let inRun = false;
  const kids = root.childNodes;
  for (let i = 0; i < kids.length; i++) {
    const node = kids[i];
    if (isBlock(node)) {
      lines.push(inline(node, true));
      inRun = false;
    } else {
      // A run that a block follows ends its line there, as a block's end does.
      const part = inline(node, i === kids.length - 1 || isBlock(kids[i + 1]));
      if (inRun) lines[lines.length - 1] += part;
      else lines.push(part);
      inRun = true;
    }
  }
  return lines.join('\n');
}

/** Whether the box holds no text, without reading it all (the placeholder's test, run at every keystroke). */
function noteBlank(root) {
  if (root.childNodes.length > 2 || root.textContent.length > 2) return false;
  return noteText(root) === '';
}

/**
 * Gives the box its textarea-like members and keeps its placeholder's state.
 * @param {HTMLElement} root
 */
export function makeNoteBox(root) {
  const showBlank = () => root.classList.toggle('blank', noteBlank(root));
  Object.defineProperty(root, 'value', {
    get: () => noteText(root),
    set(text) {
      const lines = String(text).replace(/\r\n?/g, '\n').split('\n');
      root.replaceChildren(...(lines.length === 1 && lines[0] === '' ? [] : lines.map((line) => {
        const block = document.createElement('div');
        if (line) block.textContent = line;
        else block.append(document.createElement('br'));
        return block;
      })));
      showBlank();
    },
  });
  Object.defineProperty(root, 'disabled', {
    get: () => root.getAttribute('contenteditable') !== 'plaintext-only',
    set(off) {
      root.setAttribute('contenteditable', off ? 'false' : 'plaintext-only');
      root.setAttribute('aria-disabled', off ? 'true' : 'false');
      root.tabIndex = off ? -1 : 0;
    },
  });
  /** Only the caret at the end is asked for: after a prompt is added. */
  root.setSelectionRange = () => {
    const range = document.createRange();
    range.selectNodeContents(root);
    range.collapse(false);
    const sel = window.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
  };
  root.addEventListener('input', showBlank);
  showBlank();
}
