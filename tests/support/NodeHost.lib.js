// Wasm test programs under Node: getpid is the Node process's id (emscripten's is always 42), so
// tests that name temporary files after it do not collide when several run at once.
mergeInto(LibraryManager.library, {
  getpid: function () {
    return typeof process !== 'undefined' && process.pid ? process.pid : 42;
  },
});
