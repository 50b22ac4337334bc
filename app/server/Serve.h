#pragma once
// `fusebox serve`: the browser build's site over HTTP (Boost.Beast on Asio), until SIGINT or
// SIGTERM. Each connection is read and answered by its own session on one I/O thread; the
// requests are dispatched by path, so that further endpoints (a WebSocket upgrade for rooms)
// sit beside the static files rather than inside them.
#include "app/headless/Options.h"

namespace fb::server {

// Serves options.siteDir on options.bindAddress:options.port. Prints the address it listens on
// (with the real port when --port 0), then one line per request. Returns the exit code: 0 after
// a signal, 1 when the folder is missing or the address cannot be listened on.
int RunServe(const app::Options& options);

}  // namespace fb::server
