// Wasm test programs under Node: the process's environment reaches getenv (GoogleTest reads its
// shard and filter settings there); emscripten otherwise shows the program a fixed one.
(function () {
  var pre = Module['preRun'];
  Module['preRun'] = typeof pre === 'function' ? [pre] : (pre || []);
  Module['preRun'].push(function () {
    if (typeof process === 'undefined' || !process.env) return;
    for (var key in process.env) ENV[key] = process.env[key];
  });
})();
