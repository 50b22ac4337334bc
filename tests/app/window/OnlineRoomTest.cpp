// The window's side of an online room, fed the server's messages as bytes: the order it holds the
// server to, what it asks and what it keeps from asking, and that every refusal and every end
// reaches the player in the game's own words (never the server's), in each language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/OnlineRoom.h"
#include "app/window/OnlineScreen.h"
#include "engine/ui/Words.h"
#include "game/online/Lobby.h"
#include "game/online/Messages.h"

namespace fb::app {
namespace {

using online::LobbyMessage;
using Bytes = std::vector<uint8_t>;

// value() throws if the text is no valid code, so a bad literal fails at once.
online::RoomCode Code() { return online::ParseRoomCode("ABCDE-FGHJK").value(); }

// A room whose sent messages are kept, decoded.
struct Fixture {
  // Declared before room, whose callback appends to it. The callback also captures this, so a
  // Fixture must not be moved or copied.
  std::vector<LobbyMessage> sent;
  OnlineRoom room{[this](std::span<const uint8_t> bytes) {
    // Decoding what the room sends lets the tests compare messages instead of bytes, and makes an
    // undecodable message a failure in whichever test caused it.
    auto m = online::DecodeLobby(bytes);
    ASSERT_TRUE(m.has_value()) << "the room sent a message that does not decode";
    sent.push_back(*m);
  }};

  // Goes through the encoder, so the room has to decode the message just as it would from a
  // socket.
  void Receive(const LobbyMessage& m) { room.Received(online::Encode(m)); }
  // Made a room and welcomed as player 1 in `seat`, the host.
  void Hosting(uint8_t seat = 0) {
    // Follows the order the room insists on: open, welcome, then state. The CreateRoom sent on
    // opening stays in sent, so tests that count messages clear it first. The seat must not be 3,
    // because the other player is written there afterwards and would replace player 1.
    room.Create("127.0.0.1", 8080, "/rooms");
    room.Opened();
    online::Welcome w;
    w.code = Code();
    w.player = 1;
    w.seat = seat;
    Receive(w);
    online::RoomState s;
    s.host = 1;
    s.seats[seat].player = 1;
    s.seats[3].player = 2;  // another player in kid seat 3
    Receive(s);
  }
};

TEST(OnlineRoom, a_made_room_asks_to_create_once_open_and_keeps_the_servers_state) {
  Fixture f;
  f.room.Create("127.0.0.1", 8080, "/rooms");
  EXPECT_EQ(f.room.phase(), OnlineRoom::Phase::Connecting);
  EXPECT_TRUE(f.sent.empty()) << "nothing goes before the socket opens";
  f.room.Opened();
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<online::CreateRoom>(f.sent[0]));
  f.sent.clear();
  online::Welcome w;
  w.code = Code();
  w.player = 1;
  w.seat = 2;
  f.Receive(w);
  online::RoomState s;
  s.host = 1;
  // Player 1 is the welcomed player, so ready() below must be answered from this seat of the
  // server's state; the test itself did not call SetReady.
  s.seats[2] = {1, true, false};
  f.Receive(s);
  EXPECT_EQ(f.room.phase(), OnlineRoom::Phase::Lobby);
  EXPECT_EQ(f.room.seat(), 2);
  EXPECT_TRUE(f.room.host());
  EXPECT_TRUE(f.room.ready());
  EXPECT_TRUE(f.room.problem().empty());
}

TEST(OnlineRoom, a_join_sends_the_code_it_was_given) {
  Fixture f;
  f.room.Join("127.0.0.1", 8080, "/rooms", Code());
  f.room.Opened();
  ASSERT_EQ(f.sent.size(), 1u);
  const auto* join = std::get_if<online::JoinRoom>(&f.sent[0]);
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(join->code, Code());
  // A first join has no seat to reclaim, so it carries no token.
  EXPECT_FALSE(join->token.has_value());
}

TEST(OnlineRoom, asks_that_the_room_already_refuses_are_not_sent) {
  Fixture f;
  f.Hosting(/*seat=*/0);
  f.sent.clear();
  f.room.TakeSeat(3);   // another player's
  f.room.TakeSeat(0);   // its own
  f.room.TakeSeat(5);   // no such seat
  f.room.TakeSeat(-1);  // nor this
  EXPECT_TRUE(f.sent.empty());
  f.room.TakeSeat(1);
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(std::get<online::TakeSeat>(f.sent[0]).seat, 1);
  // The seat moves when the room's state says so, not before.
  EXPECT_EQ(f.room.seat(), 0);
  // Plays the server's part: the same state with player 1 moved. The old seat has to be emptied as
  // well, or the player would hold two.
  online::RoomState moved = f.room.state();
  moved.seats[1].player = 1;
  moved.seats[0].player = online::kNoPlayer;
  f.Receive(moved);
  EXPECT_EQ(f.room.seat(), 1);

  // A guest neither starts nor sets the difficulty.
  Fixture guest;
  guest.room.Join("127.0.0.1", 8080, "/rooms", Code());
  guest.room.Opened();
  online::Welcome w;
  w.code = Code();
  w.player = 2;
  w.seat = 1;
  guest.Receive(w);
  online::RoomState s;
  // The host is player 1 while this room was welcomed as player 2, which is what makes it a guest.
  s.host = 1;
  s.seats[0].player = 1;
  s.seats[1].player = 2;
  guest.Receive(s);
  guest.sent.clear();
  guest.room.Start();
  guest.room.NextDifficulty();
  EXPECT_TRUE(guest.sent.empty());
  // Readiness is the guest's own matter, so this is sent, which also shows that the silence above
  // was not a dead connection.
  guest.room.SetReady(true);
  ASSERT_EQ(guest.sent.size(), 1u);
  EXPECT_TRUE(std::get<online::SetReady>(guest.sent[0]).ready);
}

TEST(OnlineRoom, the_host_goes_round_the_difficulties_and_starts) {
  Fixture f;
  f.Hosting();
  f.sent.clear();
  f.room.NextDifficulty();  // Normal -> Hard
  // The server's answer is played back before the next step, so the room's state says Hard and the
  // following call has to wrap round to Easy.
  online::RoomState s = f.room.state();
  s.difficulty = online::Difficulty::Hard;
  f.Receive(s);
  f.room.NextDifficulty();  // Hard -> Easy
  f.room.Start();
  // Two difficulties and the start, in the order they were asked for.
  ASSERT_EQ(f.sent.size(), 3u);
  EXPECT_EQ(std::get<online::SetDifficulty>(f.sent[0]).difficulty, online::Difficulty::Hard);
  EXPECT_EQ(std::get<online::SetDifficulty>(f.sent[1]).difficulty, online::Difficulty::Easy);
  EXPECT_TRUE(std::holds_alternative<online::StartMatch>(f.sent[2]));
}

TEST(OnlineRoom, a_match_runs_from_its_start_to_its_end_and_the_room_goes_back_to_its_lobby) {
  Fixture f;
  f.Hosting();
  online::MatchStart start;
  start.seed = 7;
  // The same two seats that Hosting filled, the host's own and the other player's.
  start.human[0] = start.human[3] = true;
  f.Receive(start);
  EXPECT_EQ(f.room.phase(), OnlineRoom::Phase::Playing);
  // The match's snapshots are no lobby message, and are no fault while it runs.
  online::Snapshot snap;
  snap.frame = 1;
  snap.characters.resize(5);
  // The same kind of message closes the room when it comes in the lobby, as a row further down
  // shows; here the running match makes it welcome.
  f.room.Received(online::Encode(online::MakeDelta(snap, nullptr, 0)));
  EXPECT_EQ(f.room.phase(), OnlineRoom::Phase::Playing);
  f.sent.clear();
  // Seat 1 is free and this player is the host, so in the lobby both asks would go out. Only the
  // running match holds them back.
  f.room.TakeSeat(1);  // no seat changes while it runs
  f.room.Start();
  EXPECT_TRUE(f.sent.empty());
  online::MatchEnd end;
  end.seat = 0;
  end.results[0].outcome = online::SeatOutcome::Won;
  f.Receive(end);
  EXPECT_EQ(f.room.phase(), OnlineRoom::Phase::Lobby);
  // The result outlives the match: it can still be read after the room has returned to its lobby.
  ASSERT_TRUE(f.room.matchEnd().has_value());
  EXPECT_EQ(f.room.matchEnd()->results[0].outcome, online::SeatOutcome::Won);
}

// What the server may send that ends the room, and the words the player reads then.
struct EndCase {
  const char* name;
  bool welcomed;  // the message comes after the welcome and the room's state
  // A function, so the message is built when the test runs and not while the rows are being
  // registered.
  std::function<Bytes()> bytes;
  const char* words;
};

class OnlineRoomEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(OnlineRoomEnds, the_room_closes_with_the_games_own_words) {
  const EndCase& c = GetParam();
  Fixture f;
  // The two starts matter: some messages are wrong only before the welcome and others only after
  // it. The unwelcomed room joins by code, so a refusal such as NoSuchRoom answers something it
  // really asked.
  if (c.welcomed) {
    f.Hosting();
  } else {
    f.room.Join("127.0.0.1", 8080, "/rooms", Code());
    f.room.Opened();
  }
  f.room.Received(c.bytes());
  EXPECT_EQ(f.room.phase(), OnlineRoom::Phase::Closed);
  EXPECT_EQ(f.room.problem(), c.words);
  // Closed once: the socket's own end afterwards changes nothing.
  f.room.Closed();
  // Without that rule the socket's end would replace the reason with "The connection to the room
  // was lost", and the player would not learn what happened.
  EXPECT_EQ(f.room.problem(), c.words);
}

// One text for all messages that are broken, of the wrong kind or out of turn, and also for the
// server's own Malformed error.
const char* kNotUnderstood = "The server sent something this game does not understand";

Bytes Error(online::LobbyError e) { return online::Encode(online::ErrorMessage{e}); }

// The rows fall into three groups: refusals that have words of their own, messages the room cannot
// accept at this point, and a room that lives elsewhere, whose address is not shown to the player.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnlineRoomEnds,
    ::testing::Values(
        EndCase{"no_such_room", false, [] { return Error(online::LobbyError::NoSuchRoom); },
                "No room has that code"},
        EndCase{"room_full", false, [] { return Error(online::LobbyError::RoomFull); },
                "The room is full"},
        EndCase{"too_many_joins", false, [] { return Error(online::LobbyError::TooManyJoins); },
                "Too many tries: wait a minute"},
        EndCase{"the_room_ended_on_the_server", true,
                [] { return Error(online::LobbyError::RoomEnded); },
                "The room's match stopped on the server"},
        EndCase{"malformed_in_the_room", true, [] { return Error(online::LobbyError::Malformed); },
                kNotUnderstood},
        EndCase{"bytes_that_do_not_decode", true,
                [] {
                  // The version byte is right, so the rest of the message is what fails to decode.
                  return Bytes{online::kProtocolVersion, 33, 9};
                },
                kNotUnderstood},
        EndCase{"another_version", false,
                [] {
                  // The version comes first in a message, and 99 is not the one this game speaks.
                  return Bytes{99, 32};
                },
                kNotUnderstood},
        EndCase{"room_state_before_the_welcome", false,
                [] { return online::Encode(online::RoomState{}); }, kNotUnderstood},
        EndCase{"a_second_welcome", true,
                [] {
                  // Valid in itself and carrying the right code, but Hosting has already delivered
                  // a welcome, and the room takes only one.
                  online::Welcome w;
                  w.code = Code();
                  return online::Encode(w);
                },
                kNotUnderstood},
        EndCase{"a_clients_message", true, [] { return online::Encode(online::CreateRoom{}); },
                kNotUnderstood},
        EndCase{"a_match_end_with_no_match", true,
                [] { return online::Encode(online::MatchEnd{}); }, kNotUnderstood},
        EndCase{"a_snapshot_in_the_lobby", true,
                [] {
                  online::Snapshot s;
                  s.frame = 1;
                  return online::Encode(online::MakeDelta(s, nullptr, 0));
                },
                kNotUnderstood},
        EndCase{"an_input_from_the_server", true,
                [] {
                  // Filled in properly so that it decodes: it is refused because inputs travel
                  // from player to server, not the other way.
                  online::InputBatch b;
                  b.firstSeq = 1;
                  b.inputs.resize(1);
                  return online::Encode(b);
                },
                kNotUnderstood},
        EndCase{"the_room_elsewhere", false,
                [] { return online::Encode(online::RoomElsewhere{"ws://10.0.0.3:8080/rooms"}); },
                "The room is on another server"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike NoSuchRoom or RoomFull, which end the room, a refused seat leaves the player where they
// were, so only the problem text changes.
TEST(OnlineRoom, a_refusal_in_the_room_is_told_and_the_room_goes_on) {
  Fixture f;
  f.Hosting();
  f.room.Received(Error(online::LobbyError::SeatTaken));
  EXPECT_EQ(f.room.phase(), OnlineRoom::Phase::Lobby);
  EXPECT_EQ(f.room.problem(), "That seat is taken");
}

// The same Closed call has three meanings: before Opened the server could not be reached, once in
// the room the connection was lost, and after Leave the player wanted it, so the text stays empty.
TEST(OnlineRoom, the_sockets_end_is_told_by_when_it_came_and_a_leave_tells_nothing) {
  Fixture refused;
  refused.room.Create("127.0.0.1", 8080, "/rooms");
  refused.room.Closed();
  EXPECT_EQ(refused.room.phase(), OnlineRoom::Phase::Closed);
  EXPECT_EQ(refused.room.problem(), "Cannot reach the server");

  Fixture lost;
  lost.Hosting();
  lost.room.Closed();
  EXPECT_EQ(lost.room.problem(), "The connection to the room was lost");

  Fixture left;
  left.Hosting();
  // Drops the CreateRoom from Hosting, so the one message counted below is the goodbye.
  left.sent.clear();
  left.room.Leave();
  ASSERT_EQ(left.sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<online::LeaveRoom>(left.sent[0]));
  left.room.Closed();
  EXPECT_EQ(left.room.phase(), OnlineRoom::Phase::Closed);
  EXPECT_TRUE(left.room.problem().empty());
}

TEST(OnlineRoom, every_refusal_reads_in_every_language) {
  // The errors are walked by number from 1 to 13, so one numbered higher is not checked until this
  // bound is raised.
  for (int e = 1; e <= 13; ++e) {
    // The English words serve as the key to the translations, so changing a phrase in one place
    // only makes Entry return null here.
    const char* words = OnlineRoom::Words(static_cast<online::LobbyError>(e));
    for (Language l : Words::Languages())
      EXPECT_NE(Words::Entry(words, l), nullptr) << words << " in " << Words::Code(l);
  }
}

// A code as typed, and what the field keeps of it.
struct TypedCase {
  const char* name;
  const char* typed;
  const char* kept;
};
class CodeField : public ::testing::TestWithParam<TypedCase> {};

TEST_P(CodeField, keeps_only_what_a_code_is_made_of) {
  EXPECT_EQ(KeepCodeCharacters(GetParam().typed), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodeField,
    ::testing::Values(TypedCase{"as_shown", "ABCDE-FGHJK", "ABCDEFGHJK"},
                      TypedCase{"lower_case", "abcde fghjk", "ABCDEFGHJK"},
                      TypedCase{"letters_read_as_digits", "oil", "011"},
                      TypedCase{"u_is_no_code_letter", "U2U", "2"},
                      TypedCase{"markup_and_quotes_dropped", "<b>\"1\"</b>", "B1B"},
                      TypedCase{"cut_at_a_codes_length", "0123456789ABC", "0123456789"},
                      TypedCase{"not_latin", "АВС", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fb::app
