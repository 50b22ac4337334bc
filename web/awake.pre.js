// The screen stays awake during a match: a phone that dims and locks in the middle of a chase
// loses the match. The game says when a match starts and ends (Module.fuseboxKeepAwake(on)); while
// it wants the screen awake and the page is visible, a screen wake lock is held. The browser
// drops the lock whenever the tab is hidden, so it is taken again when the tab comes back.
// Browsers without the Wake Lock API (or that refuse it) simply let the screen sleep.
//
// Linked into the game's script with --pre-js. Module.fuseboxAwakeState() reads "off" (no match),
// "held" or "wanted" (a match, but no lock: hidden, refused or not offered).
(function () {
  if (typeof document === 'undefined') return; // under Node: no page, no screen
  var wanted = false;
  var lock = null;
  var asking = false;
  function take() {
    if (!wanted || lock || asking || document.visibilityState !== 'visible') return;
    if (!navigator.wakeLock || !navigator.wakeLock.request) return;
    asking = true;
    navigator.wakeLock.request('screen').then(function (l) {
      asking = false;
      lock = l;
      l.addEventListener('release', function () {
        if (lock === l) lock = null;
      });
      // The match may have ended while the browser was deciding.
      if (!wanted) release();
    }, function () {
      asking = false;
    });
  }
  function release() {
    var l = lock;
    lock = null;
    if (l) l.release().catch(function () {});
  }
  document.addEventListener('visibilitychange', take);
  Module['fuseboxKeepAwake'] = function (on) {
    wanted = !!on;
    if (wanted) take();
    else release();
  };
  Module['fuseboxAwakeState'] = function () {
    return !wanted ? 'off' : lock ? 'held' : 'wanted';
  };
})();
