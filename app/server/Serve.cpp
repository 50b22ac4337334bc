#include "app/server/Serve.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "app/server/StaticSite.h"

namespace fb::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Limits for what a browser on the other end may hold: a request's header, how long a
// connection may sit idle or take to send one request, and how many connections are open.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr auto kIdleTimeout = std::chrono::seconds(30);
constexpr int kMaxConnections = 256;

std::atomic<int> g_connections{0};

void Log(const std::string& method, const std::string& target, int status,
         const std::string& coding, std::uintmax_t bytes) {
  std::printf("%s %s %d%s%s %ju\n", method.c_str(), target.c_str(), status,
              coding.empty() ? "" : " ", coding.c_str(), bytes);
  std::fflush(stdout);
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const StaticSite& site) : _stream(std::move(socket)), _site(site) {
    ++g_connections;
  }
  ~Session() { --g_connections; }

  void Start() { ReadRequest(); }

 private:
  void ReadRequest() {
    _parser.emplace();
    _parser->header_limit(kHeaderLimit);
    // The site takes no request bodies: an announced body fails the read.
    _parser->body_limit(0);
    _stream.expires_after(kIdleTimeout);
    http::async_read(
        _stream, _buffer, *_parser,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
      return Close();
    if (ec) {
      // A request that does not parse, or is too large: said once, then the connection ends.
      http::response<http::string_body> res{http::status::bad_request, 11};
      res.set(http::field::content_type, "text/plain; charset=utf-8");
      res.set(http::field::connection, "close");
      res.body() = std::string("bad request: ") + ec.message() + "\n";
      res.prepare_payload();
      Log("-", "-", 400, "", res.body().size());
      return Send(std::move(res), false);
    }
    Dispatch(_parser->release());
  }

  // One request, by path. Everything is the static site today.
  void Dispatch(http::request<http::empty_body> req) {
    const std::string method(req.method_string());
    const std::string target(req.target());
    const bool keepAlive = req.keep_alive();
    const auto field = [&](http::field f) {
      const auto v = req[f];
      return std::string_view(v.data(), v.size());
    };
    const SiteAnswer a = _site.Answer(method, target, field(http::field::accept_encoding),
                                      field(http::field::if_none_match));
    auto headers = [&](auto& res) {
      res.set(http::field::server, "fusebox");
      if (!a.contentType.empty()) res.set(http::field::content_type, a.contentType);
      if (!a.cacheControl.empty()) res.set(http::field::cache_control, a.cacheControl);
      if (a.varyOnEncoding) res.set(http::field::vary, "Accept-Encoding");
      if (!a.contentEncoding.empty()) res.set(http::field::content_encoding, a.contentEncoding);
      if (!a.etag.empty()) res.set(http::field::etag, a.etag);
      // The page's files are its own: no other site frames or reads them.
      res.set("X-Content-Type-Options", "nosniff");
      res.keep_alive(keepAlive);
    };
    if (a.status != 200) {
      http::response<http::string_body> res{static_cast<http::status>(a.status), req.version()};
      headers(res);
      if (a.status == 405) res.set(http::field::allow, "GET, HEAD");
      if (!a.notModified && !a.headOnly) res.body() = a.body;
      res.prepare_payload();
      if (a.notModified) res.content_length(boost::none);
      Log(method, target, a.status, "", res.body().size());
      return Send(std::move(res), keepAlive);
    }
    if (a.headOnly) {
      http::response<http::empty_body> res{http::status::ok, req.version()};
      headers(res);
      res.content_length(a.size);
      Log(method, target, 200, a.contentEncoding, 0);
      return Send(std::move(res), keepAlive);
    }
    http::file_body::value_type body;
    beast::error_code ec;
    body.open(a.file.c_str(), beast::file_mode::scan, ec);
    if (ec) {
      http::response<http::string_body> res{http::status::not_found, req.version()};
      res.set(http::field::content_type, "text/plain; charset=utf-8");
      res.body() = "not found\n";
      res.prepare_payload();
      Log(method, target, 404, "", res.body().size());
      return Send(std::move(res), keepAlive);
    }
    http::response<http::file_body> res{std::piecewise_construct, std::make_tuple(std::move(body)),
                                        std::make_tuple(http::status::ok, req.version())};
    headers(res);
    res.prepare_payload();
    Log(method, target, 200, a.contentEncoding, a.size);
    Send(std::move(res), keepAlive);
  }

  template <class Body>
  void Send(http::response<Body>&& res, bool keepAlive) {
    auto held = std::make_shared<http::response<Body>>(std::move(res));
    _stream.expires_after(kIdleTimeout);
    http::async_write(_stream, *held,
                      [self = shared_from_this(), held, keepAlive](beast::error_code ec, size_t) {
                        if (ec || !keepAlive) return self->Close();
                        self->ReadRequest();
                      });
  }

  void Close() {
    beast::error_code ec;
    _stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream _stream;
  beast::flat_buffer _buffer;
  std::optional<http::request_parser<http::empty_body>> _parser;
  const StaticSite& _site;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::io_context& io, tcp::acceptor acceptor, const StaticSite& site)
      : _io(io), _acceptor(std::move(acceptor)), _site(site) {}

  void Accept() {
    _acceptor.async_accept(asio::make_strand(_io),
                           [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                             if (ec == asio::error::operation_aborted) return;
                             if (!ec) {
                               if (g_connections.load() >= kMaxConnections) {
                                 beast::error_code ignored;
                                 socket.close(ignored);
                               } else {
                                 std::make_shared<Session>(std::move(socket), self->_site)->Start();
                               }
                             }
                             self->Accept();
                           });
  }

  void Stop() {
    beast::error_code ec;
    _acceptor.close(ec);
  }

 private:
  asio::io_context& _io;
  tcp::acceptor _acceptor;
  const StaticSite& _site;
};

}  // namespace

int RunServe(const app::Options& options) {
  const StaticSite site(options.siteDir);
  if (!site.ok()) {
    std::fprintf(stderr, "fusebox serve: no folder %s (build the web preset, or say --dir)\n",
                 options.siteDir.c_str());
    return 1;
  }
  beast::error_code ec;
  const asio::ip::address address = asio::ip::make_address(options.bindAddress, ec);
  if (ec) {
    std::fprintf(stderr, "fusebox serve: --bind takes an IP address, not \"%s\"\n",
                 options.bindAddress.c_str());
    return 2;
  }
  asio::io_context io{1};
  tcp::acceptor acceptor(io);
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(options.port));
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "fusebox serve: cannot listen on %s port %d: %s\n",
                 options.bindAddress.c_str(), options.port, ec.message().c_str());
    return 1;
  }
  const unsigned short port = acceptor.local_endpoint().port();
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  std::printf("fusebox serve: %s on http://%s:%u/ (Ctrl+C stops)\n", site.root().c_str(),
              host.c_str(), port);
  std::fflush(stdout);

  auto listener = std::make_shared<Listener>(io, std::move(acceptor), site);
  listener->Accept();
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) {
    listener->Stop();
    io.stop();
  });
  io.run();
  std::printf("fusebox serve: stopped\n");
  return 0;
}

}  // namespace fb::server
