#pragma once
// What `fusebox serve` answers for one request to the site folder, decided without sockets:
// the status, the headers and the file to send. The folder's files are the browser build's site
// (web/CMakeLists.txt): each also lies beside itself as FILE.br and FILE.gz, and names that
// carry their content's hash never change content.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fb::server {

// The longest request target taken (longer ones get 414).
inline constexpr size_t kMaxTargetLength = 2048;

struct SiteAnswer {
  int status = 404;
  std::string contentType;      // of the file as the page sees it (after decoding)
  std::string contentEncoding;  // "br", "gzip" or "" (sent as it is)
  std::string cacheControl;
  std::string etag;             // quoted; "" on errors
  bool varyOnEncoding = false;  // the answer depends on Accept-Encoding
  std::filesystem::path file;   // what to send (a precompressed twin, or the file itself)
  std::uintmax_t size = 0;      // bytes of `file`
  std::string body;             // the text of an error answer
  bool headOnly = false;        // a HEAD request: headers only
  bool notModified = false;     // 304: the browser's copy is current
};

class StaticSite {
 public:
  // `root` must name a folder; ok() says whether it does. Links inside the folder are followed
  // only where they stay inside it.
  explicit StaticSite(const std::filesystem::path& root);
  bool ok() const { return !_root.empty(); }
  const std::filesystem::path& root() const { return _root; }

  // The answer to `method` `target` (as the request line gives it, query included) with the
  // request's Accept-Encoding and If-None-Match values ("" when absent). Only GET and HEAD are
  // answered (405 otherwise); nothing outside the folder, no hidden (dot) names, and no
  // folder listings are served (404).
  SiteAnswer Answer(std::string_view method, std::string_view target,
                    std::string_view acceptEncoding, std::string_view ifNoneMatch = {}) const;

 private:
  std::filesystem::path _root;  // canonical, or empty when the folder does not exist
};

// Whether Accept-Encoding `header` takes `coding` ("br", "gzip"): named (or "*") with a q above 0.
bool AcceptsEncoding(std::string_view header, std::string_view coding);

// The media type the site's files are served as, by the name's extension.
std::string ContentTypeFor(const std::filesystem::path& name);

// Whether a file name carries its content's hash (NAME.<12 hex digits>.EXT): such a file is
// cached for good.
bool IsHashedName(std::string_view fileName);

}  // namespace fb::server
