#include "app/window/OnlineScreen.h"

#include <cctype>
#include <optional>
#include <utility>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

#include <nlohmann/json.hpp>

#include "engine/render/RoomPanel.h"
#include "game/online/Lobby.h"

namespace fb::app {

namespace {

#if defined(__EMSCRIPTEN__)
constexpr const char* kRoomsPath = "/rooms";
constexpr const char* kNotACode = "That is not a room code";
constexpr const char* kLinkCopied = "The link is copied";

// clang-format off
// The page's host and port: the rooms are on the server that served it.
EM_JS(int, fb_room_page_port, (), {
  if (location.port) return Number(location.port);
  return location.protocol === "https:" ? 443 : 80;
});
EM_JS(void, fb_room_page_host, (char* out, int size), {
  stringToUTF8(location.hostname || "127.0.0.1", out, size);
});
// The address's ?room= (the page lets it through: web/page.js).
EM_JS(void, fb_room_from_address, (char* out, int size), {
  stringToUTF8(new URLSearchParams(location.search).get("room") || "", out, size);
});
// The page's own input over the code field (RoomCodeFieldRect), so that a phone opens its
// keyboard; hidden when w is 0. Gives what it holds.
EM_JS(void, fb_room_code_field, (float x, float y, float w, float h, char* out, int size), {
  let input = document.getElementById("fusebox-room-code");
  if (!input) {
    input = document.createElement("input");
    input.id = "fusebox-room-code";
    input.type = "text";
    input.autocomplete = "off";
    input.spellcheck = false;
    input.setAttribute("autocapitalize", "characters");
    input.setAttribute("inputmode", "text");
    input.maxLength = 24;
    // Over the field drawn by the game, invisible but for its caret: the game draws the text.
    input.style.cssText = "position:fixed;z-index:5;background:transparent;border:0;" +
      "color:transparent;caret-color:#fff;font-size:20px;text-align:center;outline:none;";
    // Its keys are its own: the game's keyboard handlers (the window's) would take Backspace.
    for (const kind of ["keydown", "keyup", "keypress"])
      input.addEventListener(kind, (e) => e.stopPropagation());
    // A touch anywhere else ends the typing before the game sees the touch, so that the game
    // has its focus back for it (a press on Join).
    const away = (e) => {
      if (document.activeElement !== input || e.target === input) return;
      input.blur();
      if (Module.canvas) Module.canvas.focus();
    };
    document.addEventListener("touchstart", away, true);
    document.addEventListener("mousedown", away, true);
    document.body.appendChild(input);
  }
  if (w <= 0) {
    input.style.display = "none";
    if (document.activeElement === input) input.blur();
    stringToUTF8(input.value, out, size);
    return;
  }
  const canvas = Module.canvas;
  const at = canvas ? canvas.getBoundingClientRect() : { left: 0, top: 0 };
  input.style.display = "block";
  input.style.left = (at.left + x) + "px";
  input.style.top = (at.top + y) + "px";
  input.style.width = w + "px";
  input.style.height = h + "px";
  stringToUTF8(input.value, out, size);
});
EM_JS(void, fb_room_set_field, (const char* text), {
  const input = document.getElementById("fusebox-room-code");
  if (input) input.value = UTF8ToString(text);
});
EM_JS(int, fb_room_typing, (), {
  const input = document.getElementById("fusebox-room-code");
  return input && document.activeElement === input ? 1 : 0;
});
// What the room is at, for the page's tests: window.fuseboxState.room.
EM_JS(void, fb_room_publish, (const char* json), {
  if (window.fuseboxState) window.fuseboxState.room = JSON.parse(UTF8ToString(json));
});
EM_JS(int, fb_room_can_share, (), {
  return typeof navigator !== "undefined" && typeof navigator.share === "function" ? 1 : 0;
});
// The room's link: this page with ?room=CODE, through the share sheet where there is one, else
// copied. What the page did is published for its tests (window.fuseboxState.roomLink).
EM_JS(void, fb_room_share, (const char* code), {
  const url = new URL(location.href);
  url.search = "?room=" + encodeURIComponent(UTF8ToString(code));
  url.hash = "";
  const link = url.toString();
  if (window.fuseboxState) window.fuseboxState.roomLink = link;
  if (typeof navigator.share === "function") {
    navigator.share({ title: document.title, url: link }).catch(() => {});
  } else if (navigator.clipboard) {
    navigator.clipboard.writeText(link).catch(() => {});
  }
});
// clang-format on

// Text the page hands over: a host name or what a player typed, cut at 255 bytes (a code or a
// host name is far shorter).
template <class F>
std::string FromPage(F&& call) {
  char text[256] = {};
  call(text, static_cast<int>(sizeof text));
  return text;
}
std::string PageHost() {
  return FromPage([](char* out, int size) { fb_room_page_host(out, size); });
}
#endif

std::string Grouped(const online::RoomCode& code) {
  // Read aloud in two halves.
  const std::string s = online::ToString(code);
  return s.substr(0, 5) + "-" + s.substr(5);
}

const char* DifficultyWord(online::Difficulty d) {
  switch (d) {
    case online::Difficulty::Easy: return "Easy";
    case online::Difficulty::Normal: return "Normal";
    case online::Difficulty::Hard: return "Hard";
  }
  return "Normal";
}

}  // namespace

std::string KeepCodeCharacters(const std::string& typed) {
  std::string out;
  for (char raw : typed) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    if (online::kRoomCodeAlphabet.find(c) == std::string_view::npos || c == '\0') continue;
    if (out.size() == static_cast<size_t>(online::kRoomCodeLength)) break;
    out += c;
  }
  return out;
}

bool OnlineScreen::Offered() {
#if defined(__EMSCRIPTEN__)
  return true;
#else
  return false;
#endif
}

bool OnlineScreen::typing() const {
#if defined(__EMSCRIPTEN__)
  return _open && fb_room_typing() != 0;
#else
  return false;
#endif
}

std::string OnlineScreen::TakeProblem() {
  if (!_notice.empty()) return _told = std::exchange(_notice, std::string());
  const std::string& now = _room.problem();
  if (now == _lastProblem) return {};
  _lastProblem = now;
  if (!now.empty()) _told = now;
  return now;
}

std::string OnlineScreen::Describe() const {
  static const char* phases[] = {"closed", "connecting", "lobby", "playing"};
  nlohmann::json j;
  j["open"] = _open;
  j["phase"] = phases[static_cast<int>(_room.phase())];
  j["problem"] = _room.problem();
  j["told"] = _told;
  j["seat"] = _room.seat();
  j["host"] = _room.host();
  j["code"] = _room.welcome() ? online::ToString(_room.welcome()->code) : "";
  j["matches"] = _matchesEnded;
  if (const auto& start = _room.matchStart())
    j["start"] = {{"seed", start->seed},
                  {"seat", start->seat},
                  {"human", start->human},
                  {"difficulty", online::ToText(start->difficulty)}};
  if (const auto& end = _room.matchEnd()) {
    nlohmann::json results = nlohmann::json::array();
    for (const online::SeatResult& r : end->results)
      results.push_back({{"outcome", static_cast<int>(r.outcome)},
                         {"maniacScore", r.maniacScore},
                         {"kidsScore", r.kidsScore},
                         {"matchCentis", r.matchCentis}});
    j["results"] = results;
    j["winners"] = online::Winners(*end);
  }
  return j.dump();
}

void OnlineScreen::Update() {
  const bool hadEnd = _room.matchEnd().has_value();
  _room.Poll();
  if (!hadEnd && _room.matchEnd()) ++_matchesEnded;
#if defined(__EMSCRIPTEN__)
  if (std::string now = Describe(); now != _published) {
    _published = std::move(now);
    fb_room_publish(_published.c_str());
  }
#endif
#if defined(__EMSCRIPTEN__)
  if (!_addressRoomTaken) {
    _addressRoomTaken = true;
    const std::string asked =
        FromPage([](char* out, int size) { fb_room_from_address(out, size); });
    if (!asked.empty()) {
      // A link opens straight into its room; a broken one says so over the entry box.
      _open = true;
      if (online::ParseRoomCode(asked)) {
        _typed = KeepCodeCharacters(asked);
        JoinTyped();
      } else {
        _notice = kNotACode;
      }
    }
  }
#endif
}

void OnlineScreen::JoinTyped() {
  const std::optional<online::RoomCode> code = online::ParseRoomCode(_typed);
  if (!code) return;
#if defined(__EMSCRIPTEN__)
  _room.Join(PageHost(), static_cast<uint16_t>(fb_room_page_port()), kRoomsPath, *code);
#endif
}

bool OnlineScreen::Draw(bool onMenu) {
  if (!Offered()) return false;
  bool clicked = false;
  const OnlineRoom::Phase phase = _room.phase();
  if (!_open) {
#if defined(__EMSCRIPTEN__)
    FromPage([](char* out, int size) { fb_room_code_field(0, 0, 0, 0, out, size); });
#endif
    if (onMenu && render::DrawPlayOnlineButton()) {
      _open = true;
      clicked = true;
    }
    return clicked;
  }
  if (phase == OnlineRoom::Phase::Closed || phase == OnlineRoom::Phase::Connecting) {
    render::RoomEntryView view;
    view.code = _typed;
    view.codeValid = online::ParseRoomCode(_typed).has_value();
    view.busy = phase == OnlineRoom::Phase::Connecting;
    const render::RoomEntryChoice c = render::DrawRoomEntry(view);
#if defined(__EMSCRIPTEN__)
    const render::FieldRect f = render::RoomCodeFieldRect();
    const std::string typed = FromPage([&](char* out, int size) {
      fb_room_code_field(f.x0, f.y0, view.busy ? 0 : f.x1 - f.x0, f.y1 - f.y0, out, size);
    });
    // The field shows only what a code can hold, as it is kept.
    _typed = KeepCodeCharacters(typed);
    if (_typed != typed) fb_room_set_field(_typed.c_str());
#endif
    if (c != render::RoomEntryChoice::None) clicked = true;
    if (c == render::RoomEntryChoice::Create) {
#if defined(__EMSCRIPTEN__)
      _room.Create(PageHost(), static_cast<uint16_t>(fb_room_page_port()), kRoomsPath);
#endif
    }
    if (c == render::RoomEntryChoice::Join) JoinTyped();
    if (c == render::RoomEntryChoice::Back) {
      _room.Leave();
      _open = false;
    }
    return clicked;
  }
#if defined(__EMSCRIPTEN__)
  FromPage([](char* out, int size) { fb_room_code_field(0, 0, 0, 0, out, size); });
#endif
  render::RoomLobbyView view;
  const std::optional<online::Welcome>& w = _room.welcome();
  view.code = w ? Grouped(w->code) : "";
#if defined(__EMSCRIPTEN__)
  view.canShare = fb_room_can_share() != 0;
#endif
  const online::RoomState& s = _room.state();
  for (int i = 0; i < online::kRoomSeats; ++i) {
    const online::SeatState& seat = s.seats[static_cast<size_t>(i)];
    render::RoomSeatView v;
    v.side = i == 0 ? "Maniac: " : "Kid " + std::to_string(i) + ": ";
    v.mine = i == _room.seat();
    v.free = seat.player == online::kNoPlayer;
    v.ready = seat.ready;
    v.holder = v.mine ? "You" : v.free ? "Computer" : seat.away ? "Away" : "Player";
    if (!v.mine && !v.free) v.number = seat.player;
    view.seats.push_back(v);
  }
  view.ready = _room.ready();
  view.host = _room.host();
  view.difficulty = DifficultyWord(s.difficulty);
  view.playing = _room.phase() == OnlineRoom::Phase::Playing;
  const render::RoomLobbyChoice c = render::DrawRoomLobby(view);
  using K = render::RoomLobbyChoice::Kind;
  if (c.kind != K::None) clicked = true;
  if (c.kind == K::Share && w) {
#if defined(__EMSCRIPTEN__)
    fb_room_share(online::ToString(w->code).c_str());
    if (!view.canShare) _notice = kLinkCopied;
#endif
  }
  if (c.kind == K::Seat) _room.TakeSeat(c.seat);
  if (c.kind == K::Ready) _room.SetReady(!view.ready);
  if (c.kind == K::Difficulty) _room.NextDifficulty();
  if (c.kind == K::Start) _room.Start();
  if (c.kind == K::Leave) {
    _room.Leave();
    _open = false;
  }
  return clicked;
}

}  // namespace fb::app
