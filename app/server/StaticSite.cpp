/*
 * Turns a request's method, target and two headers into a description of the answer, without
 * sending anything or reading a file's content. The target is decoded and checked as text, then
 * resolved on disk and checked again, since links can lead elsewhere. After that a compressed twin
 * beside the file may take its place, and the validator is built from whichever file was picked.
 * Nothing is cached between calls, so changes in the folder show at the next request.
 */
#include "app/server/StaticSite.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

namespace fb::server {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path part of a request target, %-decoded; false when it is not a plain absolute path or
// decodes to a byte no file name of the site holds (NUL, control characters, a backslash).
bool DecodePath(std::string_view target, std::string& out) {
  // The query is cut off before decoding, so a "%3F" stays part of the name.
  target = target.substr(0, target.find_first_of("?#"));
  if (target.empty() || target.front() != '/') return false;
  out.clear();
  for (size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '%') {
      // Both digits must be there: in "/%4" i is 1 and the size 3, so 1 + 2 >= 3 refuses it.
      if (i + 2 >= target.size()) return false;
      const int hi = HexDigit(target[i + 1]), lo = HexDigit(target[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // "%41" gives 4 * 16 + 1 = 65, an "A". Decoding happens once, so "%2541" becomes the text
      // "%41".
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return false;
    out += c;
  }
  return true;
}

// Each segment of `path` ("/a/b.js") is a plain name: no "..", ".", empty or hidden segment
// except an empty last one (a folder's address).
bool PlainSegments(std::string_view path) {
  // Must be given the decoded path, so that "/%2e%2e/x" is seen as "/../x" and a "%2F" counts as a
  // separator. "/a/" passes because its empty segment ends the path; "/a//b" does not.
  size_t at = 1;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view seg = path.substr(at, slash - at);
    if (seg.empty() && slash != path.size()) return false;
    if (!seg.empty() && seg.front() == '.') return false;
    at = slash + 1;
  }
  return true;
}

// Compares whole components, so "/srv/site2" is not inside "/srv/site" although the text begins
// alike. Both paths must be canonical, or a ".." or a link would defeat the comparison.
bool Inside(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *r != *q) return false;
  return true;
}

SiteAnswer Error(int status, std::string body) {
  SiteAnswer a;
  a.status = status;
  a.contentType = "text/plain; charset=utf-8";
  a.cacheControl = "no-store";
  a.body = std::move(body) + "\n";
  return a;
}

// Whether If-None-Match `header` names `etag` (or is "*").
bool Matches(std::string_view header, std::string_view etag) {
  while (!header.empty()) {
    const size_t comma = header.find(',');
    std::string_view item = Trim(header.substr(0, comma));
    // If-None-Match uses weak comparison, so a W/ mark in front of the tag is ignored.
    if (item.rfind("W/", 0) == 0) item.remove_prefix(2);
    if (item == "*" || item == etag) return true;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

// An entry that names the coding wins over "*", wherever it stands: "gzip;q=0, *" refuses gzip and
// accepts br. The coding must be given in lower case, since only the header's names are lowered.
// An empty header accepts none.
bool AcceptsEncoding(std::string_view header, std::string_view coding) {
  bool star = false, named = false, namedOk = false;
  while (!header.empty()) {
    const size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    const size_t semi = item.find(';');
    const std::string name = Lower(Trim(item.substr(0, semi)));
    double q = 1.0;
    if (semi != std::string_view::npos) {
      std::string_view params = Trim(item.substr(semi + 1));
      if (params.size() >= 2 && (params[0] == 'q' || params[0] == 'Q') && params[1] == '=') {
        params.remove_prefix(2);
        params = Trim(params);
        q = 0;
        // q is a number from 0 to 1 with up to three decimals; anything else counts as 0.
        if (!params.empty() && (params[0] == '0' || params[0] == '1')) {
          q = params[0] - '0';
          if (params.size() > 1 && params[1] == '.') {
            double scale = 0.1;
            for (size_t i = 2;
                 i < params.size() && i < 5 && std::isdigit(static_cast<unsigned char>(params[i]));
                 ++i) {
              // For "0.25" this adds 2 * 0.1 and 5 * 0.01 to 0. Only whether q is above 0 matters
              // in the end; preferences between codings are not ranked.
              q += (params[i] - '0') * scale;
              scale /= 10;
            }
          }
          q = std::min(q, 1.0);
        }
      }
    }
    if (name == coding) {
      named = true;
      namedOk = q > 0;
    } else if (name == "*") {
      star = q > 0;
    }
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return named ? namedOk : star;
}

std::string ContentTypeFor(const fs::path& name) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".data", "application/octet-stream"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".css", "text/css; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".ttf", "font/ttf"},
  };
  // Looks at the last extension only, so it needs the plain file's name: "app.js.br" would come
  // out as application/octet-stream.
  const std::string ext = Lower(name.extension().string());
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

bool IsHashedName(std::string_view fileName) {
  // NAME.<hash>.EXT: the hash is the part before the last extension.
  const size_t lastDot = fileName.rfind('.');
  // The test for 0 also keeps lastDot - 1 below from wrapping around.
  if (lastDot == std::string_view::npos || lastDot == 0) return false;
  const size_t hashDot = fileName.rfind('.', lastDot - 1);
  if (hashDot == std::string_view::npos || hashDot == 0) return false;
  // In "app.0123456789ab.js" the dots are at 3 and 16, which leaves 16 - 3 - 1 = 12 characters.
  const std::string_view hash = fileName.substr(hashDot + 1, lastDot - hashDot - 1);
  return hash.size() == 12 && std::all_of(hash.begin(), hash.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

StaticSite::StaticSite(const fs::path& root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  // The root is stored in canonical form because Inside compares it with canonical paths. On
  // failure _root is left unset.
  if (!ec && fs::is_directory(canonical, ec) && !ec) _root = canonical;
}

SiteAnswer StaticSite::Answer(std::string_view method, std::string_view target,
                              std::string_view acceptEncoding, std::string_view ifNoneMatch) const {
  const bool head = method == "HEAD";
  if (!head && method != "GET") {
    SiteAnswer a = Error(405, "only GET and HEAD are served");
    return a;
  }
  // Measured on the raw target, before any decoding work.
  if (target.size() > kMaxTargetLength) return Error(414, "the address is too long");
  std::string path;
  if (!DecodePath(target, path)) return Error(400, "not a plain path");
  if (!PlainSegments(path)) return Error(404, "not found");
  if (path.back() == '/') path += "index.html";

  std::error_code ec;
  // The leading slash must go: joining an absolute path would replace _root instead of extending
  // it. canonical also fails for a name that does not exist, which ends in the 404 below.
  const fs::path wanted = fs::canonical(_root / fs::path(path.substr(1)), ec);
  // A link may point anywhere: what it resolves to must still lie in the folder.
  if (ec || !Inside(_root, wanted) || !fs::is_regular_file(wanted, ec) || ec)
    return Error(404, "not found");

  SiteAnswer a;
  a.status = 200;
  a.headOnly = head;
  a.contentType = ContentTypeFor(wanted);
  const std::string name = wanted.filename().string();
  // A hashed name may be cached for 365 * 86400 seconds without asking again, so its content must
  // not change under the same name. "no-cache" still lets a browser keep the file but makes it ask
  // each time, which the ETag can answer with a 304.
  a.cacheControl = IsHashedName(name) ? "public, max-age=31536000, immutable" : "no-cache";
  a.file = wanted;
  // br comes first and wins when both are accepted. The loop still goes on to gzip, but the
  // empty-encoding test keeps it from replacing the choice.
  for (const auto& [suffix, coding] : {std::pair{".br", "br"}, std::pair{".gz", "gzip"}}) {
    fs::path twin = wanted;
    twin += suffix;
    const bool exists = fs::is_regular_file(twin, ec) && !ec;
    // Set even if the plain file is sent, because a shared cache must know that another client
    // could get a different encoding.
    if (exists) a.varyOnEncoding = true;
    // A twin that is a link out of the folder is not taken either.
    if (exists && a.contentEncoding.empty() && AcceptsEncoding(acceptEncoding, coding)) {
      const fs::path real = fs::canonical(twin, ec);
      if (!ec && Inside(_root, real)) {
        a.file = real;
        a.contentEncoding = coding;
      }
    }
  }
  a.size = fs::file_size(a.file, ec);
  if (ec) return Error(404, "not found");
  const auto mtime = fs::last_write_time(a.file, ec).time_since_epoch().count();
  // Size and time are those of the chosen file, and the coding is added, so the plain file and its
  // twins have different tags, such as "1200-99" and "400-99-br".
  a.etag = "\"" + std::to_string(a.size) + "-" + std::to_string(static_cast<long long>(mtime)) +
           (a.contentEncoding.empty() ? "" : "-" + a.contentEncoding) + "\"";
  if (!ifNoneMatch.empty() && Matches(ifNoneMatch, a.etag)) {
    a.status = 304;
    a.notModified = true;
  }
  return a;
}

}  // namespace fb::server
