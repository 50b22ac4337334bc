// The rooms as the server keeps them, without sockets: seats and the host's rights, the start,
// a dropout replaced at once and its seat given back on a rejoin within the hold, joins that
// cost, and every message a client may not send refused without touching the room.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/server/Rooms.h"
#include "tests/support/ParamName.h"

namespace fb::server {
namespace {

using namespace online;
using Bytes = std::vector<uint8_t>;

// One entry per callback the rooms make. A field the callback does not carry keeps its default: a
// "start" or "stop" has seat -1, and `human` means something for "seat" alone.
struct Call {
  std::string what;  // "start", "input", "seat", "stop"
  RoomId room = 0;
  int seat = -1;
  bool human = false;
};

// Rooms with a clock the test moves and a record of everything they said and did.
struct Lobby {
  explicit Lobby(RoomsLimits limits = {})
      : rooms({.send =
                   [this](ConnectionId id, std::span<const uint8_t> b) {
                     // The span is only a view, so the bytes are copied here to be decoded later
                     // by Take.
                     inbox[id].emplace_back(b.begin(), b.end());
                   },
               .drop = [this](ConnectionId id) { dropped.insert(id); },
               .now = [this] { return now; },
               .elsewhere = [](const RoomCode& code) -> std::optional<std::string> {
                 // The one code that another server answers for. For any other the lookup gives
                 // nothing, and a code that no room here has either ends as NoSuchRoom.
                 if (ToString(code) == "FARAWAY000") return "ws://10.0.0.9:8080/rooms";
                 return std::nullopt;
               },
               .seed = [] { return 4242u; }},
              {.start =
                   [this](const MatchSetup& s, std::string&) {
                     // Recorded before the outcome is known, so a start that fails through
                     // `startWorks` still leaves a "start" in `calls`.
                     calls.push_back({"start", s.room});
                     started = s;
                     return startWorks;
                   },
               .input =
                   [this](RoomId r, int seat, std::span<const uint8_t>) {
                     // Who sent the input is kept, not the input itself: the tests here ask which
                     // seat it was credited to.
                     calls.push_back({"input", r, seat});
                   },
               .seat =
                   [this](RoomId r, int seat, bool human) {
                     calls.push_back({"seat", r, seat, human});
                   },
               .stop =
                   [this](RoomId r) {
                     calls.push_back({"stop", r});
                   }},
              limits) {}

  void Connect(ConnectionId id, const std::string& address = "10.0.0.1") {
    rooms.Opened(id, address);
  }
  // Goes through the real encoding, so a test that needs bytes no LobbyMessage can produce calls
  // rooms.Message directly.
  void Say(ConnectionId id, const LobbyMessage& m) { rooms.Message(id, Encode(m)); }

  // Everything `id` was sent since the last look, decoded.
  std::vector<LobbyMessage> Take(ConnectionId id) {
    // Looking empties the inbox, so a later look sees only what was sent in between. Bytes that do
    // not decode as a lobby message fail the test but do not stop it.
    std::vector<LobbyMessage> out;
    for (const Bytes& b : inbox[id]) {
      std::string error;
      auto m = DecodeLobby(b, &error);
      EXPECT_TRUE(m.has_value()) << error;
      if (m) out.push_back(*m);
    }
    inbox[id].clear();
    return out;
  }
  // The newest message of kind T; the older ones and those of other kinds are thrown away with it.
  // To check two kinds from one exchange, call Take once and search its result, since a second
  // Last would find an empty inbox.
  template <class T>
  std::optional<T> Last(ConnectionId id) {
    std::optional<T> found;
    for (const LobbyMessage& m : Take(id))
      if (auto* t = std::get_if<T>(&m)) found = *t;
    return found;
  }
  // Nothing means no error came since the last look. It consumes the inbox as Last does, so an
  // error already read cannot be mistaken for a new one.
  std::optional<LobbyError> ErrorOf(ConnectionId id) {
    auto e = Last<ErrorMessage>(id);
    return e ? std::optional(e->error) : std::nullopt;
  }

  // A room made by connection 1 (the host, in `seat`), its Welcome.
  Welcome Make(uint8_t seat = kAnySeat, uint8_t startAt = 0) {
    // Reading the Welcome also discards the rest of what the host was sent on creation. Should no
    // Welcome come, the test fails but goes on with a default one instead of reading an empty
    // optional.
    Connect(1);
    Say(1, CreateRoom{seat, startAt, Difficulty::Normal});
    auto w = Last<Welcome>(1);
    EXPECT_TRUE(w.has_value());
    return w.value_or(Welcome{});
  }
  Welcome JoinAs(ConnectionId id, const RoomCode& code, uint8_t seat = kAnySeat,
                 const std::string& address = "10.0.0.1") {
    Connect(id, address);
    // No token, so this is a newcomer and not a rejoin.
    Say(id, JoinRoom{code, std::nullopt, seat});
    auto w = Last<Welcome>(id);
    EXPECT_TRUE(w.has_value()) << "connection " << id;
    return w.value_or(Welcome{});
  }

  // Time stands still until a test adds to it, which lets holds and budgets be checked to the
  // second without sleeping.
  Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
  std::map<ConnectionId, std::vector<Bytes>> inbox;
  std::set<ConnectionId> dropped;
  std::vector<Call> calls;
  MatchSetup started;
  // Read at the moment of the start, so a test sets it before the message that starts the match.
  bool startWorks = true;
  // Declared last because its callbacks use the members above: they are built before it and
  // outlive it.
  Rooms rooms;
};

TEST(Rooms, a_room_seats_its_maker_as_host_and_each_joiner_where_asked_or_first_free) {
  Lobby l;
  Welcome host = l.Make(0);
  EXPECT_EQ(host.seat, 0);
  EXPECT_TRUE(ParseRoomCode(ToString(host.code)).has_value());
  Welcome second = l.JoinAs(2, host.code, 3);
  // Seats 0 and 3 are taken by now, so the first free one is 1.
  Welcome third = l.JoinAs(3, host.code);
  EXPECT_EQ(second.seat, 3);
  EXPECT_EQ(third.seat, 1);
  EXPECT_NE(second.token, third.token);
  EXPECT_NE(host.player, second.player);

  auto state = l.Last<RoomState>(1);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->host, host.player);
  EXPECT_EQ(state->seats[0].player, host.player);
  EXPECT_EQ(state->seats[3].player, second.player);
  EXPECT_EQ(state->seats[1].player, third.player);
  EXPECT_EQ(state->seats[2].player, kNoPlayer);
}

TEST(Rooms, seats_are_each_one_persons_and_a_room_holds_five) {
  Lobby l;
  Welcome host = l.Make(2);
  l.Connect(2);
  l.Say(2, JoinRoom{host.code, std::nullopt, 2});
  EXPECT_EQ(l.ErrorOf(2), LobbyError::SeatTaken);
  // A refused join leaves the connection outside any room but free to ask again.
  l.Say(2, JoinRoom{host.code, std::nullopt, 4});
  ASSERT_TRUE(l.Last<Welcome>(2).has_value());
  l.Say(2, TakeSeat{2});
  EXPECT_EQ(l.ErrorOf(2), LobbyError::SeatTaken);
  l.Say(2, TakeSeat{0});
  auto state = l.Last<RoomState>(1);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->seats[0].player, 2);
  // Moving frees the old seat: connection 2 went from 4 to 0.
  EXPECT_EQ(state->seats[4].player, kNoPlayer);

  // The host has seat 2 and connection 2 has seat 0, so these three fill 1, 3 and 4 and the sixth
  // person finds no seat.
  for (ConnectionId id = 3; id <= 5; ++id) l.JoinAs(id, host.code);
  l.Connect(6);
  l.Say(6, JoinRoom{host.code});
  EXPECT_EQ(l.ErrorOf(6), LobbyError::RoomFull);
}

TEST(Rooms, only_the_host_sets_the_level_and_starts_and_only_when_everyone_is_ready) {
  Lobby l;
  Welcome host = l.Make(0);
  l.JoinAs(2, host.code, 2);
  l.Say(2, SetDifficulty{Difficulty::Hard});
  EXPECT_EQ(l.ErrorOf(2), LobbyError::NotHost);
  l.Say(2, StartMatch{});
  EXPECT_EQ(l.ErrorOf(2), LobbyError::NotHost);
  l.Say(1, SetDifficulty{Difficulty::Hard});
  l.Say(1, StartMatch{});
  // It is the guest who is not ready. The host never says it is, and once the guest does, the same
  // StartMatch goes through.
  EXPECT_EQ(l.ErrorOf(1), LobbyError::NotReady);
  EXPECT_TRUE(l.calls.empty());

  l.Say(2, SetReady{true});
  l.Say(1, StartMatch{});
  ASSERT_EQ(l.calls.size(), 1u);
  EXPECT_EQ(l.started.difficulty, Difficulty::Hard);
  // Seats 0 and 2 are taken by people; the other three go to the match as computer players.
  EXPECT_EQ(l.started.human, (std::array<bool, kRoomSeats>{true, false, true, false, false}));
  auto mine = l.Last<MatchStart>(2);
  ASSERT_TRUE(mine.has_value());
  EXPECT_EQ(mine->seat, 2);
  EXPECT_EQ(mine->seed, 4242u);
  EXPECT_EQ(mine->human, l.started.human);
  EXPECT_EQ(l.Last<MatchStart>(1)->seat, 0);
  // The lobby is shut while the match runs.
  l.Say(2, TakeSeat{4});
  EXPECT_EQ(l.ErrorOf(2), LobbyError::MatchRunning);
}

TEST(Rooms, a_room_of_a_known_party_starts_by_itself_once_all_are_there_and_ready) {
  Lobby l;
  // The 2 is the number of players at which the room starts unasked; no StartMatch is sent in this
  // test.
  Welcome host = l.Make(kAnySeat, 2);
  l.Say(1, SetReady{true});
  EXPECT_TRUE(l.calls.empty());  // one of two
  l.JoinAs(2, host.code);
  EXPECT_TRUE(l.calls.empty());  // the second is not ready yet
  l.Say(2, SetReady{true});
  ASSERT_EQ(l.calls.size(), 1u);
  EXPECT_EQ(l.calls[0].what, "start");
}

TEST(Rooms, a_failed_start_leaves_the_room_in_its_lobby) {
  Lobby l;
  l.startWorks = false;
  l.Make();
  l.Say(1, StartMatch{});
  EXPECT_EQ(l.ErrorOf(1), LobbyError::ServerFull);
  l.Say(1, TakeSeat{3});
  // Taking a seat would be refused with MatchRunning had the room left its lobby, so no error
  // shows that it did not.
  EXPECT_FALSE(l.ErrorOf(1).has_value());
}

// A started room of two: the host on the maniac, connection 2 on seat 3.
struct Playing : Lobby {
  // The guest must be ready before the host starts, or the start is refused and no match runs.
  // Calls and inboxes are emptied at the end, so a test sees only what happens after the start.
  Playing() {
    host = Make(0);
    guest = JoinAs(2, host.code, 3);
    Say(2, SetReady{true});
    Say(1, StartMatch{});
    room = *rooms.RoomOf(host.code);
    calls.clear();
    Take(1);
    Take(2);
  }
  Welcome host, guest;
  RoomId room = 0;
};

TEST(Rooms, input_reaches_the_match_as_its_senders_seat_and_never_before_the_match) {
  Playing p;
  p.rooms.Message(2, Encode(InputBatch{1, 0, {SteerInput::FromDirection({1, 0})}}));
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_EQ(p.calls[0].what, "input");
  // Nothing in the batch says seat 3; the rooms know it from the connection.
  EXPECT_EQ(p.calls[0].seat, 3);

  Lobby l;
  l.Make();
  l.rooms.Message(1, Encode(InputBatch{1, 0, {SteerInput{}}}));
  EXPECT_EQ(l.ErrorOf(1), LobbyError::NoMatch);
  l.Connect(9);
  // Connection 9 is in no room at all. It gets the same mild answer as a player whose match has
  // not begun, and neither is dropped, unlike the sender of a malformed message.
  l.rooms.Message(9, Encode(InputBatch{1, 0, {SteerInput{}}}));
  EXPECT_EQ(l.ErrorOf(9), LobbyError::NoMatch);
  EXPECT_TRUE(l.calls.empty());
  EXPECT_TRUE(l.dropped.empty());
}

TEST(Rooms, a_dropout_is_a_computer_player_at_once_and_gets_its_seat_back_within_the_hold) {
  Playing p;
  p.rooms.Closed(2);
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_EQ(p.calls[0].what, "seat");
  EXPECT_EQ(p.calls[0].seat, 3);
  EXPECT_FALSE(p.calls[0].human);
  auto state = p.Last<RoomState>(1);
  ASSERT_TRUE(state.has_value());
  // The seat still belongs to the player while the computer plays it: away, not empty.
  EXPECT_TRUE(state->seats[3].away);

  // One second short of losing the seat, so this Tick must leave it held; the next test goes to 61
  // seconds and finds it given up.
  p.now += std::chrono::seconds(59);
  p.rooms.Tick();
  p.Connect(7, "10.0.0.77");
  // A new connection from a new address, asking for seat 1. The token alone decides who this is,
  // so it gets seat 3 and its old player number back.
  p.Say(7, JoinRoom{p.host.code, p.guest.token, 1});
  auto back = p.Last<Welcome>(7);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->seat, 3);
  EXPECT_EQ(back->player, p.guest.player);
  ASSERT_EQ(p.calls.size(), 2u);
  EXPECT_EQ(p.calls[1].what, "seat");
  EXPECT_TRUE(p.calls[1].human);
  // The match goes on: it hears its start again, and its inputs count as seat 3's.
  p.Say(7, SetReady{true});
  EXPECT_EQ(p.ErrorOf(7), LobbyError::MatchRunning);
  p.rooms.Message(7, Encode(InputBatch{1, 0, {SteerInput{}}}));
  EXPECT_EQ(p.calls.back().seat, 3);
}

TEST(Rooms, a_seat_held_past_the_hold_is_given_up_and_its_token_opens_nothing) {
  Playing p;
  p.rooms.Closed(2);
  p.now += std::chrono::seconds(61);
  p.rooms.Tick();
  auto state = p.Last<RoomState>(1);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->seats[3].player, kNoPlayer);
  p.Connect(7);
  p.Say(7, JoinRoom{p.host.code, p.guest.token});
  // The room still exists, with the host in it, yet the answer is the one a wrong code gets, so a
  // stale token does not reveal that the code was right.
  EXPECT_EQ(p.ErrorOf(7), LobbyError::NoSuchRoom);
}

TEST(Rooms, the_host_passes_on_when_it_drops_and_an_empty_room_goes_with_its_match) {
  Playing p;
  p.rooms.Closed(1);
  auto state = p.Last<RoomState>(2);
  ASSERT_TRUE(state.has_value());
  // The role moves at once, without waiting for the old host's hold to run out.
  EXPECT_EQ(state->host, p.guest.player);
  p.rooms.Closed(2);
  EXPECT_EQ(p.rooms.RoomCount(), 1u);  // both may still come back
  p.now += std::chrono::seconds(61);
  // Both holds have run out, and the Tick is what clears the room and stops its match.
  p.rooms.Tick();
  EXPECT_EQ(p.rooms.RoomCount(), 0u);
  EXPECT_EQ(p.calls.back().what, "stop");
}

TEST(Rooms, the_end_names_every_seats_result_to_each_player_and_reopens_the_lobby) {
  Playing p;
  std::array<SeatResult, kRoomSeats> results{};
  results[0] = {SeatOutcome::Lost, 300, 4200, 100, 12345};
  for (int s = 1; s < kRoomSeats; ++s)
    results[static_cast<size_t>(s)] = {SeatOutcome::Won, 300, 4200, 900, 12345};
  p.rooms.MatchOver(p.room, results);
  auto end = p.Last<MatchEnd>(2);
  ASSERT_TRUE(end.has_value());
  // The table of results is the same for both players; the seat tells each which row is its own.
  EXPECT_EQ(end->seat, 3);
  EXPECT_EQ(end->results, results);
  EXPECT_EQ(Winners(*end), (std::vector<int>{1, 2, 3, 4}));
  auto state = p.Last<RoomState>(1);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->phase, RoomPhase::Lobby);
  // Readiness does not carry over, so the guest has to say it again before another match.
  EXPECT_FALSE(state->seats[3].ready);
}

TEST(Rooms, a_failed_match_ends_its_room_only) {
  Playing p;
  p.Connect(5);
  p.Say(5, CreateRoom{});
  ASSERT_TRUE(p.Last<Welcome>(5).has_value());
  p.rooms.MatchFailed(p.room);
  EXPECT_EQ(p.ErrorOf(1), LobbyError::RoomEnded);
  EXPECT_EQ(p.ErrorOf(2), LobbyError::RoomEnded);
  // Two rooms stood before the failure; the one left is connection 5's.
  EXPECT_EQ(p.rooms.RoomCount(), 1u);
  EXPECT_TRUE(p.dropped.empty());
  // Out of the room, still connected: free to make another.
  p.Say(1, CreateRoom{});
  EXPECT_TRUE(p.Last<Welcome>(1).has_value());
}

TEST(Rooms, a_room_on_another_server_is_named_by_its_address) {
  Lobby l;
  l.Connect(1);
  l.Say(1, JoinRoom{*ParseRoomCode("FARAWAY000")});
  auto there = l.Last<RoomElsewhere>(1);
  ASSERT_TRUE(there.has_value());
  EXPECT_EQ(there->url, "ws://10.0.0.9:8080/rooms");
}

TEST(Rooms, wrong_codes_spend_the_addresss_budget_and_then_even_a_right_code_waits) {
  RoomsLimits limits;
  // Three guesses at once, then three a minute, which is one every 20 seconds. The limit per
  // connection is raised to 100 so that it cannot be what refuses connection 13.
  limits.wrongCodesPerAddress = 3;
  limits.wrongCodesPerAddressPerMinute = 3;
  limits.joinsPerConnection = 100;
  Lobby l(limits);
  Welcome host = l.Make();
  RoomCode wrong = *ParseRoomCode("0000000000");
  // Three guesses from three connections of one address.
  for (ConnectionId id = 10; id < 13; ++id) {
    l.Connect(id, "192.0.2.5");
    l.Say(id, JoinRoom{wrong});
    EXPECT_EQ(l.ErrorOf(id), LobbyError::NoSuchRoom);
  }
  l.Connect(13, "192.0.2.5");
  l.Say(13, JoinRoom{host.code});
  // The code is right, but the address has nothing left to spend, and that is settled before the
  // code can help.
  EXPECT_EQ(l.ErrorOf(13), LobbyError::TooManyJoins);
  // Another address is not held back by it.
  l.JoinAs(20, host.code, kAnySeat, "192.0.2.6");
  // A minute later one guess's worth came back.
  l.now += std::chrono::seconds(20);
  // The 20 seconds just added earn back exactly one try at three a minute, enough for this join.
  l.Say(13, JoinRoom{host.code});
  EXPECT_TRUE(l.Last<Welcome>(13).has_value());
}

TEST(Rooms, a_connection_has_a_few_joins_and_a_wrong_token_is_a_wrong_guess) {
  RoomsLimits limits;
  limits.joinsPerConnection = 2;
  Lobby l(limits);
  Welcome host = l.Make();
  l.Connect(2);
  RejoinToken forged{};
  // The code is right and only the token is wrong, yet the reply matches that for an unknown code
  // and the attempt counts: with the next one it uses up both joins, so the third is refused even
  // without a token.
  l.Say(2, JoinRoom{host.code, forged});
  EXPECT_EQ(l.ErrorOf(2), LobbyError::NoSuchRoom);
  l.Say(2, JoinRoom{*ParseRoomCode("0000000000")});
  EXPECT_EQ(l.ErrorOf(2), LobbyError::NoSuchRoom);
  l.Say(2, JoinRoom{host.code});
  EXPECT_EQ(l.ErrorOf(2), LobbyError::TooManyJoins);
}

TEST(Rooms, codes_are_not_repeated_and_the_server_holds_only_so_many_rooms) {
  RoomsLimits limits;
  limits.maxRooms = 3;
  // Kept well out of the way: connection 9 below shares its address with connection 1, and its
  // refusal must come from the limit of three rooms.
  limits.roomsPerAddress = 100;
  Lobby l(limits);
  std::set<std::string> codes;
  for (ConnectionId id = 1; id <= 4; ++id) {
    l.Connect(id, "10.0.0." + std::to_string(id));
    l.Say(id, CreateRoom{});
    if (auto w = l.Last<Welcome>(id)) codes.insert(ToString(w->code));
  }
  // Four asked and three were let in. A repeated code would collapse in the set and leave fewer
  // than three.
  EXPECT_EQ(codes.size(), 3u);
  l.Connect(9);
  l.Say(9, CreateRoom{});
  EXPECT_EQ(l.ErrorOf(9), LobbyError::ServerFull);
}

// Messages no client may send: each gets Malformed and the connection is dropped; the room of
// the others is as it was.
struct Hostile {
  const char* name;
  Bytes bytes;
};

class RoomsRefuse : public ::testing::TestWithParam<Hostile> {};

TEST_P(RoomsRefuse, drops_the_sender_and_leaves_the_room_alone) {
  Playing p;
  p.rooms.Message(2, GetParam().bytes);
  EXPECT_EQ(p.ErrorOf(2), LobbyError::Malformed);
  // The drop is only asked for. The callback here records it and closes nothing, so no "seat" call
  // follows and `calls` stays empty.
  EXPECT_EQ(p.dropped, (std::set<ConnectionId>{2}));
  EXPECT_TRUE(p.calls.empty());
  // The host's room still runs and takes its input.
  p.rooms.Message(1, Encode(InputBatch{1, 0, {SteerInput{}}}));
  ASSERT_EQ(p.calls.size(), 1u);
  EXPECT_EQ(p.calls[0].seat, 0);
}

Bytes Garbage() { return {0xde, 0xad, 0xbe, 0xef}; }
// Well formed, but a message that only the server sends: decoding correctly is not enough to be
// accepted.
Bytes ServerSays() { return Encode(Welcome{*ParseRoomCode("0000000000"), 1, 0, {}}); }
Bytes SnapshotFromClient() {
  Snapshot s;
  s.frame = 3;
  // With no baseline given the delta is a whole snapshot, a valid message of the match that still
  // must not come from a client.
  return Encode(MakeDelta(s, nullptr, 0));
}
// A proper join short of its last byte, which must be refused and not read as a shorter join.
Bytes CutShort() {
  Bytes b = Encode(JoinRoom{*ParseRoomCode("0000000000")});
  b.pop_back();
  return b;
}

INSTANTIATE_TEST_SUITE_P(Rows, RoomsRefuse,
                         ::testing::Values(Hostile{"garbage", Garbage()}, Hostile{"empty", {}},
                                           Hostile{"a_welcome", ServerSays()},
                                           Hostile{"a_match_end", Encode(MatchEnd{})},
                                           Hostile{"a_snapshot", SnapshotFromClient()},
                                           Hostile{"a_join_cut_short", CutShort()}),
                         fbtest::ParamName());

TEST(Budget, refills_at_its_rate_up_to_its_burst) {
  Clock::time_point t0{};
  Budget b(2, 6, t0);  // one every ten seconds
  EXPECT_TRUE(b.Take(t0));
  EXPECT_TRUE(b.Take(t0));
  EXPECT_FALSE(b.Take(t0));
  // After nine seconds 0.9 of a unit is back, which is not enough. The refusal costs nothing, so
  // the unit is whole a second later.
  EXPECT_FALSE(b.Take(t0 + std::chrono::seconds(9)));
  EXPECT_TRUE(b.Take(t0 + std::chrono::seconds(10)));
  // The Take at ten seconds left it empty, so at 20 it holds one of two. It is full from 30 on,
  // and the extra ten seconds up to 40 add nothing beyond the burst.
  EXPECT_FALSE(b.Full(t0 + std::chrono::seconds(20)));
  EXPECT_TRUE(b.Full(t0 + std::chrono::seconds(40)));
}

}  // namespace
}  // namespace fb::server
