// The player's own files in the browser: the per-user folder (settings.json, the replays) lives in
// the browser's persistent storage (IndexedDB, through emscripten's IDBFS) instead of memory, so a
// changed setting and the last matches' replays are still there after a reload.
//
// Linked into the game's script with --pre-js: before the program starts, the folder is mounted
// and its saved files are read in (the program waits for them, so it reads the player's settings,
// not the defaults); after each file the program writes, it calls Module.fuseboxStorage.persist()
// (engine/platform/Window::PersistPrefPath) and the folder is copied back in the background.
Module['preRun'] = [].concat(Module['preRun'] || []);
Module['preRun'].push(function () {
  // Where SDL_GetPrefPath("Fusebox", "fusebox") points in the browser.
  var dir = '/libsdl/Fusebox/fusebox';
  var storage = (Module['fuseboxStorage'] = {
    dir: dir,
    loaded: false, // the saved files were read in; only then is the storage written
    syncs: 0, // copies written to the storage so far
    error: '',
    busy: false,
    again: false,
    persist: function () {
      // A folder that could not be read is never copied back: that would wipe what was saved.
      if (!storage.loaded) return;
      // IDBFS allows one sync at a time; a write during one gets one more after it.
      if (storage.busy) {
        storage.again = true;
        return;
      }
      storage.busy = true;
      FS.syncfs(false, function (err) {
        storage.busy = false;
        if (err) {
          storage.error = 'the settings and replays could not be saved (' + err + ')';
          console.warn('Fusebox: ' + storage.error);
        } else {
          ++storage.syncs;
        }
        if (storage.again) {
          storage.again = false;
          storage.persist();
        }
      });
    },
  });
  var path = '';
  dir.split('/').forEach(function (part) {
    if (!part) return;
    path += '/' + part;
    try {
      FS.mkdir(path);
    } catch (e) {
      // there already
    }
  });
  try {
    FS.mount(IDBFS, {}, dir);
  } catch (e) {
    storage.error = 'no persistent storage (' + e + '); settings last until the page closes';
    console.warn('Fusebox: ' + storage.error);
    return;
  }
  addRunDependency('fusebox-storage');
  FS.syncfs(true, function (err) {
    if (err) {
      // Private browsing or storage turned off: the game plays with the defaults, in memory.
      storage.error = 'the saved settings and replays could not be read (' + err + ')';
      console.warn('Fusebox: ' + storage.error);
    } else {
      storage.loaded = true;
    }
    removeRunDependency('fusebox-storage');
  });
});
