// Notification module: the page's Web Notifications API becomes the shell's
// notify command. Constructing a Notification sends it to the desktop;
// permission is asked of the shell once per document.
'use strict';

const internals = window['@@INTERNALS@@'];

function invoke(cmd, args = {}, options) {
  return internals.invoke(cmd, args, options);
}

// Per document: "default" until the shell has answered.
let permission = 'default';

function permissionFromAnswer(answer) {
  return answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer;
}

// The options object itself is the record: it gets `title`, is frozen, and
// the notify command is issued before the constructor returns. A rejection
// is left to surface as an unhandled rejection in the page.
function Notification(title, options) {
  const record = options || {};
  record.title = title;
  (async () => {
    Object.freeze(record);
    await invoke('@@notification|notify@@', { options: record });
  })();
}

// Constructed notifications never fire events, but pages written for the
// standard API close them, listen on them and set their handlers: those
// calls do nothing instead of throwing.
Object.defineProperties(Notification.prototype, {
  close: { value: function close() {}, writable: true, configurable: true },
  addEventListener: { value: function addEventListener() {}, writable: true, configurable: true },
  removeEventListener: { value: function removeEventListener() {}, writable: true, configurable: true },
});

// Resolves with the shell's answer; a callback, as pages written for the
// older form pass, is called with the same answer.
Notification.requestPermission = async function requestPermission(callback) {
  const answer = await invoke('@@notification|request_permission@@');
  permission = permissionFromAnswer(answer);
  if (typeof callback === 'function') {
    // As its own task, so that a throwing callback cannot reject the promise.
    queueMicrotask(() => callback(answer));
  }
  return answer;
};

Object.defineProperty(Notification, 'permission', {
  enumerable: true,
  configurable: false,
  get: () => permission,
  set: () => {
    throw new Error('Readonly property');
  },
});

window.Notification = Notification;

// Start-up query. A rejection leaves "default" and is not caught.
(async () => {
  let granted = null;
  if (permission !== 'default') {
    granted = permission === 'granted';
  } else {
    granted = await invoke('@@notification|is_permission_granted@@');
  }
  permission = granted === true ? 'granted' : granted === false ? 'denied' : 'default';
})();
