// Window module: drag regions. A left press on an element marked with the
// drag-region attribute asks the shell to move the window (single click) or
// to toggle its maximization (double click).
'use strict';

const DRAG_REGION = '@@DRAG_REGION_ATTRIBUTE@@';
const CLICKABLE_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
const CLICKABLE_ROLES = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);

function isClickable(element) {
  if (CLICKABLE_TAGS.has(element.tagName.toUpperCase())) {
    return true;
  }
  const editable = element.getAttribute('contenteditable');
  if (editable !== null && editable !== 'false') {
    return true;
  }
  const tabIndex = element.getAttribute('tabindex');
  if (tabIndex !== null && tabIndex !== '-1') {
    return true;
  }
  return CLICKABLE_ROLES.has(element.getAttribute('role'));
}

// Walks the event's path from the target upward: the first element that
// decides wins; unmarked, non-clickable elements are passed over.
function startsDrag(event) {
  for (const node of event.composedPath()) {
    if (!(node instanceof Element)) {
      continue;
    }
    const value = node.getAttribute(DRAG_REGION);
    if (value === null) {
      if (isClickable(node)) {
        return false;
      }
      continue;
    }
    if (value === 'false') {
      return false;
    }
    if (value === 'deep') {
      return true;
    }
    if ((value === '' || value === 'true') && node === event.target) {
      return true;
    }
  }
  return false;
}

window.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) {
    return;
  }
  if (!startsDrag(event)) {
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
  const command = event.detail === 2
    ? '@@window|internal_toggle_maximize@@'
    : '@@window|start_dragging@@';
  // The grant may refuse the command (it refuses dragging); a refusal
  // leaves the window as it is and is not worth an unhandled rejection.
  window['@@INTERNALS@@'].invoke(command).catch(() => {});
});
