// Added by the developer kit to every HTML page it serves with --live: the
// page loads again when a file of the served folder changes. The kit's
// server sends a "change" event on its event stream; `since` is the folder's
// version when this page was served, so a change made while the page was
// still loading is not missed.
(() => {
  const since = document.currentScript?.dataset.version ?? '';
  const events = new EventSource(`/.trellune-dev/events?since=${encodeURIComponent(since)}`);
  events.addEventListener('change', () => {
    events.close();
    location.reload();
  });
})();
