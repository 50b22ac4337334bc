/*
 * Keeps the lobby's rooms, players and connections in memory and turns each client message into
 * room changes, replies through the hooks and calls on the match host. A message enters through
 * Rooms::Message, which finds the sender's room and player and passes it to Create, Join or
 * InRoom. Those change the room and then broadcast its whole state to the players present. Rooms
 * and connections refer to each other by id and number, so both sides must be updated together
 * whenever a player joins, leaves or reconnects. Tick does the work that depends on time: it lets
 * go of players away too long, closes empty rooms and forgets refilled budgets.
 */
#include "app/server/Rooms.h"

#include <algorithm>

#include "app/server/RoomCodes.h"

namespace fb::server {

using namespace online;

namespace {

// Numbers are not reused within a room, and a player's is stored in a uint8_t. The player after
// nextNumber 255 would need 256, which would wrap to 0, so Join answers RoomFull from then on,
// even with seats free.
constexpr int kMaxPlayerNumber = 255;

// One person's place in a room, kept while they are away so that the token can win it back.
// awaySince has a meaning only while connection is 0.
struct Player {
  uint8_t number = kNoPlayer;
  RejoinToken token{};
  int seat = 0;
  ConnectionId connection = 0;  // 0: away
  Clock::time_point awaySince;
  bool ready = false;
};

// The players vector holds present and away players alike, at most one to a seat. Pointers from
// BySeat and ByNumber point into it, so adding or removing a player invalidates them.
struct Room {
  RoomId id = 0;
  RoomCode code{};
  RoomPhase phase = RoomPhase::Lobby;
  Difficulty difficulty = Difficulty::Normal;
  uint8_t startAt = 0;
  uint8_t host = kNoPlayer;
  int nextNumber = 1;
  std::vector<Player> players;
  MatchStart start;  // of the running match

  Player* BySeat(int seat) {
    for (Player& p : players)
      if (p.seat == seat) return &p;
    return nullptr;
  }
  Player* ByNumber(uint8_t number) {
    for (Player& p : players)
      if (p.number == number) return &p;
    return nullptr;
  }
  // A particular seat is given or refused, never swapped for another: asking for a taken seat 1
  // gives -1 even if seat 2 is free. Only kAnySeat searches, from seat 0 up. A seat held for an
  // away player counts as taken.
  int FreeSeat(uint8_t wanted) {
    if (wanted != kAnySeat && wanted < kRoomSeats && !BySeat(wanted)) return wanted;
    if (wanted != kAnySeat) return -1;
    for (int s = 0; s < kRoomSeats; ++s)
      if (!BySeat(s)) return s;
    return -1;
  }
};

// room 0 means in no room: room ids start at 1, so looking up 0 finds nothing.
struct Connection {
  std::string address;
  Budget joins;
  RoomId room = 0;
  uint8_t player = kNoPlayer;
};

}  // namespace

// Refills by the time passed, up to the burst. With a burst of 5 and 10 a minute, six seconds are
// 0.1 minutes and give back one. A time not later than the last one changes nothing, so the budget
// cannot shrink here.
void Budget::Fill(Clock::time_point now) {
  if (now <= _at) return;
  double minutes = std::chrono::duration<double>(now - _at).count() / 60.0;
  _left = std::min(_burst, _left + minutes * _perMinute);
  _at = now;
}

// Refills add up in steps that are not exact in binary: a hair under whole counts as whole.
constexpr double kSlack = 1e-9;

bool Budget::Take(Clock::time_point now) {
  Fill(now);
  if (_left + kSlack < 1.0) return false;
  _left -= 1.0;
  return true;
}

// Works on a copy, so asking does not move the budget's own clock. A full budget behaves like a
// newly made one, which is why Tick can forget it without giving anything away.
bool Budget::Full(Clock::time_point now) const {
  Budget b = *this;
  b.Fill(now);
  return b._left + kSlack >= b._burst;
}

// Rooms and connections live in std::map, so references to an entry stay valid while others come
// and go. Room ids only count up, so late news from a closed room's match cannot reach a newer
// room.
struct Rooms::Impl {
  Hooks hooks;
  MatchHost host;
  RoomsLimits limits;
  RoomId nextRoom = 1;
  std::map<RoomId, Room> rooms;
  std::map<ConnectionId, Connection> connections;
  std::map<std::string, Budget> wrongCodes, roomsMade;

  Clock::time_point Now() const { return hooks.now(); }

  void Send(ConnectionId id, const LobbyMessage& m) {
    auto bytes = Encode(m);
    if (hooks.send) hooks.send(id, bytes);
  }
  void Error(ConnectionId id, LobbyError e) { Send(id, ErrorMessage{e}); }
  void Malformed(ConnectionId id) {
    Error(id, LobbyError::Malformed);
    if (hooks.drop) hooks.drop(id);
  }

  // The first use from an address makes a full budget; burst and perMinute are ignored for one
  // that already exists.
  Budget& AddressBudget(std::map<std::string, Budget>& in, const std::string& address, double burst,
                        double perMinute) {
    auto it = in.find(address);
    if (it == in.end()) it = in.emplace(address, Budget(burst, perMinute, Now())).first;
    return it->second;
  }
  bool CostsWrongCode(const std::string& address) {
    return AddressBudget(wrongCodes, address, limits.wrongCodesPerAddress,
                         limits.wrongCodesPerAddressPerMinute)
        .Take(Now());
  }
  // Asks on a copy whether a wrong code could still be paid for, so a right code costs the address
  // nothing. By default ten wrong codes in quick succession use up the budget, and one more try
  // comes back every 12 seconds. An address with no entry has its whole budget.
  bool WrongCodesLeft(const std::string& address) {
    auto it = wrongCodes.find(address);
    if (it == wrongCodes.end()) return true;
    Budget probe = it->second;
    return probe.Take(Now());
  }

  RoomState StateOf(const Room& r) const {
    RoomState s;
    s.phase = r.phase;
    s.host = r.host;
    s.difficulty = r.difficulty;
    s.startAt = r.startAt;
    for (const Player& p : r.players)
      s.seats[static_cast<size_t>(p.seat)] = {p.number, p.ready && p.connection != 0,
                                              p.connection == 0};
    return s;
  }
  void Broadcast(Room& r) {
    RoomState s = StateOf(r);
    for (const Player& p : r.players)
      if (p.connection) Send(p.connection, s);
  }

  // The host is a present player whenever one is: it passes to the lowest number present.
  void PickHost(Room& r) {
    Player* h = r.ByNumber(r.host);
    if (h && h->connection) return;
    // Players are appended with rising numbers and removal keeps their order, so the first one
    // present has the lowest number.
    for (Player& p : r.players)
      if (p.connection) {
        r.host = p.number;
        return;
      }
    // With nobody present, an away host keeps the role; it moves only if the host's entry is gone
    // from the room.
    if (!h) r.host = r.players.empty() ? kNoPlayer : r.players.front().number;
  }

  void Welcome(Room& r, const Player& p) {
    online::Welcome w;
    w.code = r.code;
    w.player = p.number;
    w.seat = static_cast<uint8_t>(p.seat);
    w.token = p.token;
    Send(p.connection, w);
  }

  // On a null return *p is left untouched, so callers start it at nullptr. A room can come back
  // with a null player, which is why they check both.
  Room* RoomOfConnection(ConnectionId id, Connection** c = nullptr, Player** p = nullptr) {
    auto ci = connections.find(id);
    if (ci == connections.end()) return nullptr;
    if (c) *c = &ci->second;
    auto ri = rooms.find(ci->second.room);
    if (ri == rooms.end()) return nullptr;
    if (p) *p = ri->second.ByNumber(ci->second.player);
    return &ri->second;
  }

  void Create(ConnectionId id, Connection& c, const CreateRoom& m) {
    // The connection's budget pays before the other checks, so a create refused as ServerFull
    // still costs a join. The address's room budget is charged only once there is space for a
    // room.
    if (!c.joins.Take(Now())) return Error(id, LobbyError::TooManyJoins);
    if (rooms.size() >= limits.maxRooms) return Error(id, LobbyError::ServerFull);
    if (!AddressBudget(roomsMade, c.address, limits.roomsPerAddress,
                       limits.roomsPerAddressPerMinute)
             .Take(Now()))
      return Error(id, LobbyError::TooManyJoins);
    std::optional<RoomCode> code;
    // Up to eight draws. A code is rejected if a room here has it or the claim hook refuses it,
    // and the hook is asked only about codes free here.
    for (int tries = 0; tries < 8 && !code; ++tries) {
      code = NewRoomCode();
      if (code && (FindByCode(*code) || (hooks.claim && !hooks.claim(*code)))) code.reset();
    }
    auto token = NewRejoinToken();
    if (!code || !token) return Error(id, LobbyError::ServerFull);
    Room r;
    r.id = nextRoom++;
    r.code = *code;
    r.difficulty = m.difficulty;
    r.startAt = m.startAt;
    Player p;
    p.number = static_cast<uint8_t>(r.nextNumber++);
    p.token = *token;
    p.seat = m.seat == kAnySeat ? 0 : m.seat;
    p.connection = id;
    r.host = p.number;
    r.players.push_back(p);
    c.room = r.id;
    c.player = p.number;
    // r is moved from here, so everything after this uses placed.
    Room& placed = rooms.emplace(r.id, std::move(r)).first->second;
    if (hooks.roomOpened) hooks.roomOpened(placed.code);
    // Welcome goes out before the state, so the client knows its own number and seat when it reads
    // the list of players.
    Welcome(placed, placed.players.back());
    Broadcast(placed);
  }

  Room* FindByCode(const RoomCode& code) {
    for (auto& [id, r] : rooms)
      if (r.code == code) return &r;
    return nullptr;
  }

  void Join(ConnectionId id, Connection& c, const JoinRoom& m) {
    // Whether the address can pay for a wrong code is settled before the lookup; the charge itself
    // comes only after a miss.
    if (!c.joins.Take(Now()) || !WrongCodesLeft(c.address))
      return Error(id, LobbyError::TooManyJoins);
    Room* r = FindByCode(m.code);
    if (!r) {
      // A code held by another server is answered with that server's address and does not count as
      // wrong.
      if (hooks.elsewhere) {
        if (auto url = hooks.elsewhere(m.code)) return Send(id, RoomElsewhere{*url});
      }
      CostsWrongCode(c.address);
      return Error(id, LobbyError::NoSuchRoom);
    }
    // A token is handled before the checks on phase and free seats, so a player can return during
    // a match or to a full room.
    if (m.token) {
      Player* back = nullptr;
      for (Player& p : r->players)
        if (SameToken(p.token, *m.token)) back = &p;
      if (!back) {
        CostsWrongCode(c.address);
        return Error(id, LobbyError::NoSuchRoom);
      }
      // The same player on a new connection (a phone that changed networks): the old one, if it
      // still seems open, is let go.
      if (back->connection) {
        ConnectionId old = back->connection;
        // The old connection is detached from the room before it is dropped. When Closed later
        // runs for it, it finds no room and so cannot mark the returned player as away.
        connections[old].room = 0;
        connections[old].player = kNoPlayer;
        if (hooks.drop) hooks.drop(old);
      }
      back->connection = id;
      back->ready = false;
      c.room = r->id;
      c.player = back->number;
      PickHost(*r);
      Welcome(*r, *back);
      Broadcast(*r);
      if (r->phase == RoomPhase::Playing) {
        // The copy carries this player's seat and marks it human, since a player who was away at
        // the start has false there. The seat is then taken back from the computer player.
        MatchStart s = r->start;
        s.seat = static_cast<uint8_t>(back->seat);
        s.human[static_cast<size_t>(back->seat)] = true;
        Send(id, s);
        if (host.seat) host.seat(r->id, back->seat, true);
      }
      return;
    }
    if (r->phase == RoomPhase::Playing) return Error(id, LobbyError::MatchRunning);
    if (r->players.size() >= static_cast<size_t>(kRoomSeats) || r->nextNumber > kMaxPlayerNumber)
      return Error(id, LobbyError::RoomFull);
    int seat = r->FreeSeat(m.seat);
    if (seat < 0) return Error(id, LobbyError::SeatTaken);
    auto token = NewRejoinToken();
    if (!token) return Error(id, LobbyError::ServerFull);
    Player p;
    p.number = static_cast<uint8_t>(r->nextNumber++);
    p.token = *token;
    p.seat = seat;
    p.connection = id;
    r->players.push_back(p);
    c.room = r->id;
    c.player = p.number;
    PickHost(*r);
    Welcome(*r, r->players.back());
    Broadcast(*r);
  }

  // Starts the match when everyone present is ready; `byHost` counts the host as ready.
  void TryStart(Room& r, ConnectionId asker, bool byHost) {
    // Away players neither count nor hold up the start; their human flag stays false. An asker of
    // 0 means no one is told why a start failed.
    int present = 0;
    for (const Player& p : r.players) {
      if (!p.connection) continue;
      ++present;
      if (!p.ready && !(byHost && p.number == r.host)) {
        if (asker) Error(asker, LobbyError::NotReady);
        return;
      }
    }
    if (present == 0) return;
    MatchSetup setup;
    setup.room = r.id;
    setup.code = r.code;
    setup.seed = hooks.seed ? hooks.seed() : 0;
    if (!hooks.seed) {
      // The bytes are joined lowest first: 1, 2, 3, 4 give 0x04030201. The last is widened to
      // uint32_t before its shift, because a byte of 128 or more shifted by 24 does not fit a
      // 32-bit int.
      std::array<uint8_t, 4> b{};
      RandomBytes(b);
      setup.seed =
          static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<uint32_t>(b[3]) << 24;
    }
    setup.difficulty = r.difficulty;
    for (const Player& p : r.players)
      if (p.connection) setup.human[static_cast<size_t>(p.seat)] = true;
    std::string error;
    // The phase changes only after the host accepts, so a failed start leaves the lobby and the
    // ready marks as they were.
    if (!host.start || !host.start(setup, error)) {
      if (asker) Error(asker, LobbyError::ServerFull);
      return;
    }
    r.phase = RoomPhase::Playing;
    r.start = MatchStart{};
    r.start.seed = setup.seed;
    r.start.scene = setup.scene;
    r.start.difficulty = setup.difficulty;
    r.start.human = setup.human;
    for (const Player& p : r.players) {
      if (!p.connection) continue;
      MatchStart s = r.start;
      s.seat = static_cast<uint8_t>(p.seat);
      Send(p.connection, s);
    }
    Broadcast(r);
  }

  void InRoom(ConnectionId id, Room& r, Player& me, const LobbyMessage& m) {
    const bool lobby = r.phase == RoomPhase::Lobby;
    const bool isHost = me.number == r.host;
    // Leaving is allowed in either phase, so it comes before the check that refuses everything
    // else during a match. Leave removes the player, so me must not be used afterwards.
    if (std::holds_alternative<LeaveRoom>(m)) return Leave(id, r, me);
    if (!lobby) return Error(id, LobbyError::MatchRunning);
    if (auto* t = std::get_if<TakeSeat>(&m)) {
      // Asking for one's own seat keeps the ready mark, while a real move clears it.
      if (t->seat == me.seat) return Broadcast(r);
      if (r.BySeat(t->seat)) return Error(id, LobbyError::SeatTaken);
      me.seat = t->seat;
      me.ready = false;
      return Broadcast(r);
    }
    if (auto* s = std::get_if<SetReady>(&m)) {
      me.ready = s->ready;
      Broadcast(r);
      if (r.startAt > 0) AutoStart(r);
      return;
    }
    if (auto* d = std::get_if<SetDifficulty>(&m)) {
      if (!isHost) return Error(id, LobbyError::NotHost);
      r.difficulty = d->difficulty;
      return Broadcast(r);
    }
    if (std::holds_alternative<StartMatch>(m)) {
      if (!isHost) return Error(id, LobbyError::NotHost);
      return TryStart(r, id, true);
    }
  }

  // Runs after a SetReady when startAt is above 0. Here the host must be ready too: with startAt 2
  // and two present, the match starts when the second of them is ready.
  void AutoStart(Room& r) {
    int present = 0;
    for (const Player& p : r.players)
      if (p.connection) ++present;
    if (r.phase == RoomPhase::Lobby && present >= r.startAt) TryStart(r, 0, false);
  }

  // A player gives its seat up for good.
  void Leave(ConnectionId id, Room& r, Player& me) {
    // The seat and presence are copied first, because me refers to an entry in the vector erased
    // from below.
    int seat = me.seat;
    bool playing = r.phase == RoomPhase::Playing;
    bool wasHuman = me.connection != 0;
    r.players.erase(std::remove_if(r.players.begin(), r.players.end(),
                                   [&](const Player& p) { return &p == &me; }),
                    r.players.end());
    auto& c = connections[id];
    c.room = 0;
    c.player = kNoPlayer;
    if (playing && wasHuman && host.seat) host.seat(r.id, seat, false);
    AfterDeparture(r);
  }

  // A room with nobody in it goes; otherwise the rest hear of the change.
  void AfterDeparture(Room& r) {
    // Away players still count, so a room whose last present player leaves stays open until their
    // hold runs out in Tick.
    if (r.players.empty()) return Close(r.id);
    PickHost(r);
    Broadcast(r);
  }

  // Players' connections are only detached, not dropped, and may create or join again. The code is
  // copied before the erase because roomClosed is told once the room is gone.
  void Close(RoomId id) {
    auto it = rooms.find(id);
    if (it == rooms.end()) return;
    if (it->second.phase == RoomPhase::Playing && host.stop) host.stop(id);
    for (const Player& p : it->second.players)
      if (p.connection) {
        connections[p.connection].room = 0;
        connections[p.connection].player = kNoPlayer;
      }
    RoomCode code = it->second.code;
    rooms.erase(it);
    if (hooks.roomClosed) hooks.roomClosed(code);
  }
};

Rooms::Rooms(Hooks hooks, MatchHost host, RoomsLimits limits) : _impl(std::make_unique<Impl>()) {
  _impl->hooks = std::move(hooks);
  if (!_impl->hooks.now) _impl->hooks.now = [] { return Clock::now(); };
  _impl->host = std::move(host);
  _impl->limits = limits;
}

Rooms::~Rooms() = default;

void Rooms::Opened(ConnectionId id, const std::string& address) {
  _impl->connections.insert_or_assign(
      id, Connection{address,
                     Budget(_impl->limits.joinsPerConnection,
                            _impl->limits.joinsPerConnectionPerMinute, _impl->Now()),
                     0, kNoPlayer});
}

// Messages from unknown connections are ignored. Input must decode as an InputBatch, but the
// original bytes are what the match receives, with the seat taken from the sender's player.
void Rooms::Message(ConnectionId id, std::span<const uint8_t> bytes) {
  Impl& m = *_impl;
  auto ci = m.connections.find(id);
  if (ci == m.connections.end()) return;
  Connection& c = ci->second;
  Player* me = nullptr;
  Room* room = m.RoomOfConnection(id, nullptr, &me);
  if (!IsLobbyMessage(bytes)) {
    auto message = Decode(bytes);
    if (!message || !std::holds_alternative<InputBatch>(*message)) return m.Malformed(id);
    if (!room || !me || room->phase != RoomPhase::Playing) return m.Error(id, LobbyError::NoMatch);
    if (m.host.input) m.host.input(room->id, me->seat, bytes);
    return;
  }
  auto message = DecodeLobby(bytes);
  if (!message) return m.Malformed(id);
  const LobbyMessage& msg = *message;
  // What only the server says is no client's to send.
  if (msg.index() >= std::variant_size_v<LobbyMessage> - 6) return m.Malformed(id);
  if (auto* create = std::get_if<CreateRoom>(&msg)) {
    if (room) return m.Error(id, LobbyError::AlreadyInRoom);
    return m.Create(id, c, *create);
  }
  if (auto* join = std::get_if<JoinRoom>(&msg)) {
    if (room) return m.Error(id, LobbyError::AlreadyInRoom);
    return m.Join(id, c, *join);
  }
  if (!room || !me) return m.Error(id, LobbyError::NotInRoom);
  m.InRoom(id, *room, *me, msg);
}

// The room is looked up before the connection is erased, since the lookup goes through it. The
// player stays in the room with its seat held, a computer player steps in if a match is running,
// and the host role passes on if needed.
void Rooms::Closed(ConnectionId id) {
  Impl& m = *_impl;
  Player* me = nullptr;
  Room* room = m.RoomOfConnection(id, nullptr, &me);
  m.connections.erase(id);
  if (!room || !me) return;
  me->connection = 0;
  me->ready = false;
  me->awaySince = m.Now();
  if (room->phase == RoomPhase::Playing && m.host.seat) m.host.seat(room->id, me->seat, false);
  m.PickHost(*room);
  m.Broadcast(*room);
}

void Rooms::Tick() {
  Impl& m = *_impl;
  const auto now = m.Now();
  // Close erases from the map this loop walks, so the ids are collected and closed afterwards.
  std::vector<RoomId> empty;
  for (auto& [id, r] : m.rooms) {
    size_t before = r.players.size();
    r.players.erase(std::remove_if(r.players.begin(), r.players.end(),
                                   [&](const Player& p) {
                                     return !p.connection &&
                                            now - p.awaySince >= m.limits.rejoinHold;
                                   }),
                    r.players.end());
    bool anyone = std::any_of(r.players.begin(), r.players.end(),
                              [](const Player& p) { return p.connection != 0; });
    if (!anyone) {
      // Nobody present: the room waits only for those who may still come back.
      if (r.players.empty()) empty.push_back(id);
    } else if (r.players.size() != before) {
      m.PickHost(r);
      m.Broadcast(r);
    }
  }
  for (RoomId id : empty) m.Close(id);
  for (auto* budgets : {&m.wrongCodes, &m.roomsMade}) {
    for (auto it = budgets->begin(); it != budgets->end();)
      it = it->second.Full(now) ? budgets->erase(it) : std::next(it);
    // Past the cap even spent budgets go, oldest address first: memory stays bounded, and an
    // attacker with that many addresses gains little over one with as many connections.
    while (budgets->size() > m.limits.maxAddresses) budgets->erase(budgets->begin());
  }
}

// Snapshots that arrive after the match has ended, or for a seat with nobody present, are
// discarded.
void Rooms::FromMatch(RoomId room, int seat, std::span<const uint8_t> bytes) {
  auto it = _impl->rooms.find(room);
  if (it == _impl->rooms.end() || it->second.phase != RoomPhase::Playing) return;
  Player* p = it->second.BySeat(seat);
  if (p && p->connection && _impl->hooks.send) _impl->hooks.send(p->connection, bytes);
}

// Ready marks are cleared for away players as well, so another match needs everyone to get ready
// anew. Outside a running match the results are ignored.
void Rooms::MatchOver(RoomId room, const std::array<SeatResult, kRoomSeats>& results) {
  auto it = _impl->rooms.find(room);
  if (it == _impl->rooms.end() || it->second.phase != RoomPhase::Playing) return;
  Room& r = it->second;
  r.phase = RoomPhase::Lobby;
  for (Player& p : r.players) {
    p.ready = false;
    if (!p.connection) continue;
    MatchEnd end;
    end.seat = static_cast<uint8_t>(p.seat);
    end.results = results;
    _impl->Send(p.connection, end);
  }
  _impl->Broadcast(r);
}

void Rooms::MatchFailed(RoomId room) {
  auto it = _impl->rooms.find(room);
  if (it == _impl->rooms.end()) return;
  // The players are told before Close, which erases the list of whom to tell.
  for (const Player& p : it->second.players)
    if (p.connection) _impl->Error(p.connection, LobbyError::RoomEnded);
  // Its match is already gone: nothing to stop.
  it->second.phase = RoomPhase::Lobby;
  _impl->Close(room);
}

size_t Rooms::RoomCount() const { return _impl->rooms.size(); }

std::optional<RoomCode> Rooms::CodeOf(RoomId room) const {
  auto it = _impl->rooms.find(room);
  if (it == _impl->rooms.end()) return std::nullopt;
  return it->second.code;
}

std::optional<RoomId> Rooms::RoomOf(const RoomCode& code) const {
  for (const auto& [id, r] : _impl->rooms)
    if (r.code == code) return id;
  return std::nullopt;
}

}  // namespace fb::server
