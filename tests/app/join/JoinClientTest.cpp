// The join client against a scripted room server over loopback: the lobby's exchange (a room
// made, a seat of the wrong side traded, a room found on another server), the match's inputs
// and snapshots, and the one reason each kind of server fault ends the seat with. The server runs
// on a thread of its own; every wait is bounded, so a fault fails the test instead of hanging it.
#include "app/join/JoinClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "engine/net/WebSocketServer.h"
#include "game/online/InputQueue.h"
#include "game/online/Lobby.h"
#include "game/online/Seats.h"
#include "tests/support/ParamName.h"

namespace {

using namespace std::chrono_literals;
using namespace fb::online;
using fb::join::JoinClient;
using fb::join::JoinEnd;
using fb::join::JoinEvents;
using fb::join::JoinRequest;
using fb::join::WsUrl;
using fb::net::ConnectionId;

const RoomCode kCode = *ParseRoomCode("ABCDEFGH12");

// The steering of input `seq`: a direction of its own for every number, so the server can tell
// which input it was handed.
SteerInput SteerOf(uint32_t seq) {
  const float a = static_cast<float>(seq) * 0.1f;
  return SteerInput::FromDirection({std::cos(a), std::sin(a)});
}

// A room server on a thread: `onLobby` answers each lobby message; once `Play` is called the
// server plays a match of `frames` frames for that connection, a snapshot each frame, taking one
// input a frame from the client's batches, then sends MatchEnd with `results`.
struct ScriptedServer {
  ScriptedServer()
      : server({.opened = {},
                .message = [this](ConnectionId id, std::span<const uint8_t> b) { Received(id, b); },
                .closed = {}}) {
    std::string error;
    EXPECT_TRUE(server.Listen("127.0.0.1", 0, "/rooms", &error)) << error;
    url.host = "127.0.0.1";
    url.port = server.Port();
    url.target = "/rooms";
    thread = std::thread([this] {
      while (!stop) {
        server.RunFor(2ms);
        std::lock_guard lock(mutex);
        if (playing) Frame();
      }
    });
  }
  ~ScriptedServer() { Stop(); }
  void Stop() {
    stop = true;
    if (thread.joinable()) thread.join();
  }

  void Send(ConnectionId id, const LobbyMessage& m) { server.Send(id, Encode(m)); }

  // Starts the match for `id` in `seat`.
  void Play(ConnectionId id, uint8_t seat, int matchFrames, uint32_t stepMicros = 2000) {
    MatchStart start;
    start.seed = 7;
    start.seat = seat;
    start.stepMicros = stepMicros;
    start.human[seat] = true;
    Send(id, start);
    player = id;
    playerSeat = seat;
    frames = matchFrames;
    playing = true;
  }

  void Received(ConnectionId id, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex);
    if (IsLobbyMessage(bytes)) {
      std::string why;
      const auto m = DecodeLobby(bytes, &why);
      ASSERT_TRUE(m) << why;
      lobby.push_back(*m);
      if (onLobby) onLobby(*this, id, *m);
      return;
    }
    const auto m = Decode(bytes);
    ASSERT_TRUE(m);
    const auto* batch = std::get_if<InputBatch>(&*m);
    ASSERT_NE(batch, nullptr);
    EXPECT_NE(queue.Add(*batch), InputQueue::Added::Gap) << "batch from " << batch->firstSeq;
    if (batch->ackFrame) acked = batch->ackFrame;
  }

  // One frame of the match: an input taken, a snapshot sent against the newest acknowledged.
  void Frame() {
    if (frame >= static_cast<uint32_t>(frames)) {
      MatchEnd end;
      end.seat = playerSeat;
      end.results = results;
      Send(player, end);
      playing = false;
      return;
    }
    if (queue.queued() == 0) ++starved;
    if (takeInputs) {
      const uint32_t before = queue.lastApplied();
      const SteerInput in = queue.Next();
      if (queue.lastApplied() != before) {
        applied.push_back(in);
        appliedSeq.push_back(queue.lastApplied());
      }
    }
    ++frame;
    Snapshot now;
    now.frame = frame;
    now.clock = frame;
    now.phase = MatchPhase::Playing;
    now.characters.resize(5);
    now.characters[playerSeat].x = static_cast<int16_t>(frame * 3);
    now.generators = {static_cast<uint16_t>(frame)};
    const Snapshot* base = nullptr;
    for (const Snapshot& s : sent)
      if (s.frame == acked) base = &s;
    SnapshotDelta delta = MakeDelta(now, base, queue.lastApplied() + lastInputSeqExtra);
    if (tamper) tamper(delta);
    server.Send(player, Encode(delta));
    sent.push_back(now);
    last = now;
  }

  fb::net::WebSocketServer server;
  WsUrl url;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::function<void(ScriptedServer&, ConnectionId, const LobbyMessage&)> onLobby;
  std::function<void(SnapshotDelta&)> tamper;  // a fault put into every snapshot sent
  std::vector<LobbyMessage> lobby;             // every lobby message received, in order
  // The match.
  bool playing = false;
  ConnectionId player = 0;
  uint8_t playerSeat = 0;
  int frames = 0;
  uint32_t frame = 0, acked = 0, lastInputSeqExtra = 0;
  int starved = 0;  // frames that found no new input queued
  bool takeInputs = true;
  InputQueue queue;
  std::vector<SteerInput> applied;   // the input of each frame that took a new one
  std::vector<uint32_t> appliedSeq;  // and its number (a drained surplus is passed over)
  std::vector<Snapshot> sent;
  Snapshot last;
  std::array<SeatResult, kRoomSeats> results{};
};

RoomState Room(std::array<uint8_t, kRoomSeats> players) {
  RoomState r;
  r.host = 1;
  for (int s = 0; s < kRoomSeats; ++s) r.seats[s].player = players[s];
  return r;
}

// Runs the client on this thread with a deadline of its own: the match's frames are short.
JoinEnd RunClient(const JoinRequest& request, JoinEvents events = {}) {
  JoinClient client(request, SteerOf, std::move(events));
  return client.Run(2000ms);
}

TEST(JoinClient, the_host_makes_the_room_and_plays_the_match_to_the_servers_result) {
  ScriptedServer server;
  server.results[0] = {SeatOutcome::Lost, 1500, 3200, 100, 16450};
  server.results[1] = {SeatOutcome::Won, 1500, 900, 2100, 16450};
  server.onLobby = [](ScriptedServer& s, ConnectionId id, const LobbyMessage& m) {
    if (const auto* c = std::get_if<CreateRoom>(&m)) {
      EXPECT_EQ(c->seat, kManiacSeat);
      EXPECT_EQ(c->startAt, 5);
      EXPECT_EQ(c->difficulty, Difficulty::Hard);
      s.Send(id, Welcome{.code = kCode, .player = 1, .seat = 0, .token = {}});
      s.Send(id, Room({1, 0, 0, 0, 0}));
    } else if (std::holds_alternative<SetReady>(m)) {
      s.Play(id, 0, 120);
    }
  };
  JoinRequest request{
      .url = server.url, .room = {}, .maniac = true, .startAt = 5, .difficulty = Difficulty::Hard};
  std::vector<RoomCode> welcomed;
  Snapshot lastSeen;
  uint32_t lastSeq = 0;
  JoinEvents events;
  events.welcomed = [&](const Welcome& w) { welcomed.push_back(w.code); };
  std::vector<uint32_t> made;
  std::vector<SteerInput> numbered;  // the input sent under each number
  uint32_t steps = 0;
  events.inputMade = [&](uint32_t seq, SteerInput in) {
    EXPECT_EQ(in, SteerOf(++steps)) << "step " << steps;
    if (seq) made.push_back(seq);
    if (seq) numbered.push_back(in);
  };
  events.snapshot = [&](const Snapshot& s, uint32_t seq) {
    lastSeen = s;
    lastSeq = seq;
  };
  const JoinEnd end = RunClient(request, events);
  ASSERT_TRUE(end.ok) << end.error;
  ASSERT_EQ(welcomed.size(), 1u);
  EXPECT_EQ(ToString(welcomed[0]), "ABCDEFGH12");
  EXPECT_EQ(end.end.results, server.results);
  EXPECT_EQ(end.start.seed, 7u);
  // Every input the server took was the client's, in order, none twice and none left out but
  // a surplus the server's queue drained.
  ASSERT_GT(server.applied.size(), 60u);
  ASSERT_GE(numbered.size(), server.queue.lastApplied());
  for (size_t i = 0; i < server.applied.size(); ++i)
    ASSERT_EQ(server.applied[i], numbered[server.appliedSeq[i] - 1]) << "input " << i + 1;
  EXPECT_EQ(server.applied.size() + server.queue.skipped(), server.queue.lastApplied());
  // The inputs were told as they were made, numbered from 1 without a gap.
  ASSERT_GE(made.size(), server.applied.size());
  for (size_t i = 0; i < made.size(); ++i) ASSERT_EQ(made[i], i + 1);
  // The client rebuilt the server's last snapshot from deltas against its acknowledgements.
  EXPECT_EQ(lastSeen, server.last);
  EXPECT_GT(server.acked, 1u) << "the client acknowledged snapshots";
  EXPECT_EQ(lastSeq, server.queue.lastApplied());
  EXPECT_GT(end.traffic.messagesDown, 100u);
  EXPECT_GT(end.traffic.bytesUp, 0u);
  // It left the room at the end.
  server.Stop();
  ASSERT_FALSE(server.lobby.empty());
  EXPECT_TRUE(std::holds_alternative<LeaveRoom>(server.lobby.back()));
}

// The server says its frames are 1/60 s but plays one every 2 ms (as a sped-up test match does):
// the client follows its snapshots and keeps the inputs coming, where the step alone would leave
// seven frames in eight without one.
TEST(JoinClient, a_server_faster_than_its_step_is_kept_in_inputs_by_its_snapshots) {
  ScriptedServer server;
  server.onLobby = [](ScriptedServer& s, ConnectionId id, const LobbyMessage& m) {
    if (std::holds_alternative<JoinRoom>(m)) {
      s.Send(id, Welcome{.code = kCode, .player = 1, .seat = 1, .token = {}});
      s.Send(id, Room({0, 1, 0, 0, 0}));
    } else if (std::holds_alternative<SetReady>(m)) {
      s.Play(id, 1, 300, 16667);
    }
  };
  std::vector<SteerInput> numbered;
  JoinEvents events;
  events.inputMade = [&](uint32_t seq, SteerInput in) {
    if (seq) numbered.push_back(in);
  };
  const JoinEnd end = RunClient({.url = server.url, .room = kCode, .maniac = false}, events);
  ASSERT_TRUE(end.ok) << end.error;
  EXPECT_LT(server.starved, 300 / 4) << "frames of 300 without a new input";
  ASSERT_GE(numbered.size(), server.queue.lastApplied());
  for (size_t i = 0; i < server.applied.size(); ++i)
    ASSERT_EQ(server.applied[i], numbered[server.appliedSeq[i] - 1]) << "input " << i + 1;
}

// A server that applies nothing: the client numbers no more than the server's queue holds, and
// still tells every later step's input, as held back (number 0), for a mirror to step with.
TEST(JoinClient, inputs_past_what_the_server_can_queue_are_held_back_and_still_told) {
  ScriptedServer server;
  server.takeInputs = false;
  server.onLobby = [](ScriptedServer& s, ConnectionId id, const LobbyMessage& m) {
    if (std::holds_alternative<JoinRoom>(m)) {
      s.Send(id, Welcome{.code = kCode, .player = 1, .seat = 1, .token = {}});
      s.Send(id, Room({0, 1, 0, 0, 0}));
    } else if (std::holds_alternative<SetReady>(m)) {
      s.Play(id, 1, 100);
    }
  };
  uint32_t newest = 0;
  int heldBack = 0;
  JoinEvents events;
  events.inputMade = [&](uint32_t seq, SteerInput) {
    if (seq == 0) ++heldBack;
    newest = std::max(newest, seq);
  };
  const JoinEnd end = RunClient({.url = server.url, .room = kCode, .maniac = false}, events);
  ASSERT_TRUE(end.ok) << end.error;
  EXPECT_EQ(newest, kMaxQueuedInputs);
  EXPECT_GT(heldBack, 0);
  EXPECT_EQ(server.queue.queued(), kMaxQueuedInputs) << "the server's queue took every one";
}

TEST(JoinClient, a_kid_given_the_maniacs_seat_trades_it_for_a_free_kid_seat_until_one_holds) {
  ScriptedServer server;
  std::vector<int> asked;
  server.onLobby = [&](ScriptedServer& s, ConnectionId id, const LobbyMessage& m) {
    if (const auto* j = std::get_if<JoinRoom>(&m)) {
      EXPECT_EQ(j->code, kCode);
      s.Send(id, Welcome{.code = kCode, .player = 2, .seat = 0, .token = {}});
      s.Send(id, Room({2, 1, 0, 0, 0}));
    } else if (const auto* t = std::get_if<TakeSeat>(&m)) {
      asked.push_back(t->seat);
      if (t->seat == 2) {
        // Someone else sat there first.
        s.Send(id, ErrorMessage{LobbyError::SeatTaken});
        s.Send(id, Room({2, 1, 3, 0, 0}));
      } else {
        s.Send(id, Room({0, 1, 3, 2, 0}));
      }
    } else if (std::holds_alternative<SetReady>(m)) {
      s.Play(id, 3, 5);
    }
  };
  const JoinEnd end = RunClient({.url = server.url, .room = kCode, .maniac = false});
  ASSERT_TRUE(end.ok) << end.error;
  EXPECT_EQ(asked, (std::vector<int>{2, 3}));
  EXPECT_EQ(end.start.seat, 3);
}

TEST(JoinClient, a_room_on_another_server_is_asked_for_there) {
  ScriptedServer there;
  there.onLobby = [](ScriptedServer& s, ConnectionId id, const LobbyMessage& m) {
    if (std::holds_alternative<JoinRoom>(m)) {
      s.Send(id, Welcome{.code = kCode, .player = 1, .seat = 1, .token = {}});
      s.Send(id, Room({0, 1, 0, 0, 0}));
    } else if (std::holds_alternative<SetReady>(m)) {
      s.Play(id, 1, 5);
    }
  };
  ScriptedServer here;
  here.onLobby = [&](ScriptedServer& s, ConnectionId id, const LobbyMessage& m) {
    if (std::holds_alternative<JoinRoom>(m)) s.Send(id, RoomElsewhere{there.url.ToString()});
  };
  std::vector<std::string> notes;
  JoinEvents events;
  events.note = [&](const std::string& n) { notes.push_back(n); };
  const JoinEnd end = RunClient({.url = here.url, .room = kCode, .maniac = false}, events);
  ASSERT_TRUE(end.ok) << end.error;
  EXPECT_EQ(end.start.seat, 1);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0], "the room is on " + there.url.ToString() + "; asking there");
}

struct FaultCase {
  const char* name;
  std::function<void(ScriptedServer&)> arrange;
  std::string error;  // the start of the reason the client gives
};
std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }

class ServerFault : public ::testing::TestWithParam<FaultCase> {};

// Rows: a refusal in the lobby, an address to move to that is no ws:// address, a snapshot that
// claims inputs never sent or stands on a frame never acknowledged, and the server going away
// in the middle of the match.
TEST_P(ServerFault, ends_the_seat_with_its_reason) {
  const FaultCase& c = GetParam();
  ScriptedServer server;
  server.onLobby = [](ScriptedServer& s, ConnectionId id, const LobbyMessage& m) {
    if (std::holds_alternative<JoinRoom>(m)) {
      s.Send(id, Welcome{.code = kCode, .player = 1, .seat = 1, .token = {}});
      s.Send(id, Room({0, 1, 0, 0, 0}));
    } else if (std::holds_alternative<SetReady>(m)) {
      s.Play(id, 1, 200);
    }
  };
  c.arrange(server);
  const JoinEnd end = RunClient({.url = server.url, .room = kCode, .maniac = false});
  EXPECT_FALSE(end.ok);
  EXPECT_EQ(end.error.substr(0, c.error.size()), c.error) << end.error;
}

INSTANTIATE_TEST_SUITE_P(
    JoinClient, ServerFault,
    ::testing::Values(
        FaultCase{"NoSuchRoom",
                  [](ScriptedServer& s) {
                    s.onLobby = [](ScriptedServer& t, ConnectionId id, const LobbyMessage&) {
                      t.Send(id, ErrorMessage{LobbyError::NoSuchRoom});
                    };
                  },
                  std::string("the server refused: ") + ToText(LobbyError::NoSuchRoom)},
        FaultCase{"MovedToHttp",
                  [](ScriptedServer& s) {
                    s.onLobby = [](ScriptedServer& t, ConnectionId id, const LobbyMessage&) {
                      t.Send(id, RoomElsewhere{"http://127.0.0.1:1/"});
                    };
                  },
                  "the server sent the room on to an address it cannot be: the server address "
                  "must start with ws://, not http://"},
        FaultCase{"AppliedInputsNeverSent", [](ScriptedServer& s) { s.lastInputSeqExtra = 1000; },
                  "the server says it applied input 100"},
        FaultCase{"SnapshotOnAFrameNeverAcknowledged",
                  [](ScriptedServer& s) {
                    s.tamper = [](SnapshotDelta& d) {
                      if (d.frame == 3) d.baseFrame = 2000;
                      if (d.frame == 3) d.frame = 2001;
                    };
                  },
                  "the server sent a snapshot this client cannot apply: a snapshot against frame "
                  "2000, which this client does not hold"},
        FaultCase{"GoneDuringTheMatch",
                  [](ScriptedServer& s) {
                    s.tamper = [&s](SnapshotDelta& d) {
                      if (d.frame == 20) s.server.Drop(s.player);
                    };
                  },
                  "the server closed the connection during the match"}),
    fbtest::ParamName());

TEST(JoinClient, a_seat_that_cannot_play_the_match_ends_with_its_owners_reason) {
  ScriptedServer server;
  server.onLobby = [](ScriptedServer& s, ConnectionId id, const LobbyMessage& m) {
    if (std::holds_alternative<JoinRoom>(m)) {
      s.Send(id, Welcome{.code = kCode, .player = 1, .seat = 1, .token = {}});
      s.Send(id, Room({0, 1, 0, 0, 0}));
    } else if (std::holds_alternative<SetReady>(m)) {
      s.Play(id, 1, 100);
    }
  };
  int made = 0;
  JoinEvents events;
  events.matchStarted = [](const MatchStart& start, std::string& why) {
    why = "no scene " + start.scene;
    return false;
  };
  events.inputMade = [&](uint32_t, SteerInput) { ++made; };
  const JoinEnd end = RunClient({.url = server.url, .room = kCode, .maniac = false}, events);
  EXPECT_FALSE(end.ok);
  EXPECT_EQ(end.error, "no scene Game2");
  EXPECT_EQ(made, 0) << "no step of a match the seat cannot play";
}

TEST(JoinClient, an_unreachable_server_is_named_with_the_reason) {
  uint16_t port = 0;
  {
    ScriptedServer gone;  // a port that was free a moment ago and is closed now
    port = gone.url.port;
  }
  const JoinEnd end =
      RunClient({.url = {.host = "127.0.0.1", .port = port, .target = "/rooms"}, .room = kCode});
  EXPECT_FALSE(end.ok);
  EXPECT_EQ(end.error,
            "cannot connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused");
}

}  // namespace
