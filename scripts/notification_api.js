// Notification page API, first version: it only runs where the page bridge
// global object exists, and attaches nothing to it yet.
(function () {
  'use strict';

  if (window['@@GLOBAL@@'] === undefined) {
    return;
  }
})();
