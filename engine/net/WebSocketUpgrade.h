#pragma once
// For a program that reads HTTP itself and keeps a WebSocketServer beside it on the same port
// (`fusebox serve`: the site and the rooms): the server's io_context to run everything on, and
// the hand-over of an upgrade request once it has been read. It shows Boost's types, so only a
// program that links Boost itself includes it.
//
// Boost 1.74's awaitable.hpp uses std::exchange without including <utility> (fixed in 1.75).
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include "engine/net/WebSocketServer.h"

namespace fb::net {

// What the server runs on: sockets handed over must belong to it (or a strand of it), and
// running it runs the server (RunFor and Poll do the same).
boost::asio::io_context& IoContext(WebSocketServer& server);

// Takes over `socket`, from which `request` was read whole: the server checks the request as if
// it had read it (upgrade, origin, connection limit; the path is the caller's business), then
// answers the handshake or refuses with the HTTP status. Bytes read past the request are none of
// a well-behaved client's (it waits for the handshake's answer) and are not carried over.
void HandOver(WebSocketServer& server, boost::asio::ip::tcp::socket socket,
              boost::beast::http::request<boost::beast::http::empty_body> request);

}  // namespace fb::net
