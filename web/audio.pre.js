// Sound in the browser starts with the player's first tap: a page's AudioContext stays suspended
// until a user gesture. SDL resumes its context on the first keydown, mousedown or touchstart, and
// listens only once; but a touchstart is no user activation (the tap's touchend is), and the page
// stops the mouse events a touch would make, so on a phone SDL's one try fails and the game stays
// silent. Here every gesture that counts resumes SDL's context while it is suspended (a phone
// suspends it again on a call, for one).
//
// Linked into the game's script with --pre-js. Module.fuseboxAudioState() reads "none" (no device
// opened), "suspended" or "running".
(function () {
  if (typeof document === 'undefined') return; // under Node: no page, no gestures
  function context() {
    return Module['SDL2'] && Module['SDL2'].audioContext;
  }
  function unlock() {
    var ctx = context();
    if (!ctx || ctx.state !== 'suspended') return;
    var resumed = ctx.resume();
    if (resumed && resumed.catch) resumed.catch(function () {});
  }
  ['pointerup', 'touchend', 'mouseup', 'click', 'keydown'].forEach(function (type) {
    document.addEventListener(type, unlock, true);
  });
  Module['fuseboxAudioState'] = function () {
    var ctx = context();
    return ctx ? ctx.state : 'none';
  };
})();
