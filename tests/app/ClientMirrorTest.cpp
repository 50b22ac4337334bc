// The client's copy of an online match against the server's on the real map: the own character
// answers a drag in the frame it begins and ends where the server has it, the others are shown
// between the snapshots around a moment behind the newest, the generators stand where the
// server's do and show the server's repair, nothing is decided on the client, and the client's
// autopilot plays a whole match against the server in another process over the wire's messages.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/headless/ClientMirror.h"
#include "app/headless/OnlineMatch.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/log/Log.h"
#include "engine/math/Math.h"
#include "engine/runtime/SceneManager.h"
#include "game/core/Character.h"
#include "game/core/GameController.h"
#include "game/core/GeneratorController.h"
#include "game/objectives/Generator.h"
#include "game/online/InputQueue.h"
#include "tests/support/SceneTestContext.h"

namespace {

using fb::app::ClientMirror;
using fb::app::OnlineMatch;
using fb::online::CharacterStatus;
using fb::online::kSeats;
using fb::online::Snapshot;
using fb::online::SteerInput;

constexpr double kDt = fb::app::kOnlineFrameTime;
constexpr int kSeat = 2;

glm::vec2 Ground(const glm::vec3& p) { return {p.x, p.z}; }

class ClientMirrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fbtest::RegisterAll();
    fbtest::ResetEngineStatics();
    _scenes = fb::SceneManager::sceneDirectory();
    fb::SceneManager::SetSceneDirectory(std::string(FUSEBOX_ASSET_DIR) + "/scenes");
  }
  void TearDown() override {
    fb::SceneManager::SetSceneDirectory(_scenes);
    fbtest::ResetEngineStatics();
  }

  static std::unique_ptr<ClientMirror> Mirror(int seed, int seat) {
    fb::app::ClientMirrorSetup setup;
    setup.seed = seed;
    setup.seat = seat;
    std::string error;
    std::unique_ptr<ClientMirror> m = ClientMirror::Start(setup, error);
    EXPECT_TRUE(m) << error;
    return m;
  }

 private:
  std::string _scenes;
};

// A drag script: a second and a half each way round a square, a second of finger up between.
SteerInput Drag(long long frame) {
  static const glm::vec2 kLegs[] = {{1, 0}, {0, 0}, {0, 1}, {-1, 0}, {0, 0}, {0, -1}};
  return SteerInput::FromDirection(kLegs[(frame / 75) % 6]);
}

// One way of the connection: half the round trip, the jitter on top, in order.
struct Link {
  std::mt19937 rng;
  double oneWay, jitter, last = 0;
  double Arrival(double sent) {
    const double d =
        oneWay + (jitter > 0 ? std::uniform_real_distribution<double>(-jitter, jitter)(rng) : 0);
    return last = std::max(last, sent + d);
  }
};

struct Network {
  const char* name;
  double oneWay, jitter;  // seconds
  int every;              // frames between snapshots
};

// The server's side of a scripted client: what it sent and when it arrives, and where every
// character stood after every frame. The client's drags depend on nothing the server sends, so
// the server can play first and the client after it in the same process.
struct ServerRun {
  struct Sent {
    double arrival;
    Snapshot snapshot;
    uint32_t lastInputSeq;
  };
  std::vector<Sent> sent;
  std::vector<std::array<glm::vec2, kSeats>> truth;  // truth[n]: after the snapshot frame n + 1
  std::vector<long long> appliedAt;                  // input seq -> the server frame index
  std::vector<glm::vec3> generators;
};

ServerRun PlayServer(int seed, const Network& net, long long frames) {
  ServerRun run;
  fb::app::OnlineMatchSetup setup;
  setup.seed = seed;
  setup.human[kSeat] = true;
  std::string error;
  std::unique_ptr<OnlineMatch> m = OnlineMatch::Start(setup, error);
  EXPECT_TRUE(m) << error;
  if (!m) return run;
  for (const auto& g : fb::GeneratorController::instance->generatorsList)
    run.generators.push_back(g->transform().position());
  Link up{std::mt19937(seed * 2 + 1), net.oneWay, net.jitter};
  Link down{std::mt19937(seed * 2 + 2), net.oneWay, net.jitter};
  std::deque<std::pair<double, fb::online::InputBatch>> inFlight;
  for (long long k = 0; k < frames; ++k)
    inFlight.push_back(
        {up.Arrival(static_cast<double>(k) * kDt), {static_cast<uint32_t>(k + 1), 0, {Drag(k)}}});
  fb::online::InputQueue queue;
  run.appliedAt.assign(static_cast<size_t>(frames) + 1, -1);
  // A little over the last input's way, so that everything the client sent is applied.
  for (long long n = 0; n < frames + 60; ++n) {
    while (!inFlight.empty() && inFlight.front().first <= static_cast<double>(n) * kDt + 1e-9) {
      queue.Add(inFlight.front().second);
      inFlight.pop_front();
    }
    std::array<SteerInput, kSeats> in{};
    const uint32_t before = queue.lastApplied();
    in[kSeat] = queue.Next();
    m->Step(in);
    if (queue.lastApplied() != before) run.appliedAt[queue.lastApplied()] = n;
    std::array<glm::vec2, kSeats> where{};
    for (int s = 0; s < kSeats; ++s) where[s] = Ground(m->SeatCharacter(s)->transform().position());
    run.truth.push_back(where);
    if ((n + 1) % net.every == 0)
      run.sent.push_back(
          {down.Arrival(static_cast<double>(n + 1) * kDt), m->TakeSnapshot(), queue.lastApplied()});
  }
  return run;
}

class MirrorOverNetwork : public ClientMirrorTest, public ::testing::WithParamInterface<Network> {};

TEST_P(MirrorOverNetwork, the_own_kid_answers_at_once_and_ends_where_the_server_has_it) {
  const Network net = GetParam();
  constexpr long long kFrames = 1500;
  const ServerRun run = PlayServer(9, net, kFrames);
  ASSERT_FALSE(run.sent.empty());
  std::unique_ptr<ClientMirror> m = Mirror(9, kSeat);
  ASSERT_TRUE(m);
  // The generators stand where the server's do: the same seed laid them out.
  const auto& gens = fb::GeneratorController::instance->generatorsList;
  ASSERT_EQ(gens.size(), run.generators.size());
  for (size_t i = 0; i < gens.size(); ++i)
    EXPECT_EQ(gens[i]->transform().position(), run.generators[i]) << "generator " << i;

  size_t next = 0;
  int drags = 0, answered = 0, near = 0, compared = 0;
  float worst = 0;
  const long long total = kFrames + 120;  // the finger up while the last snapshots come in
  for (long long t = 0; t < total; ++t) {
    while (next < run.sent.size() &&
           run.sent[next].arrival <= static_cast<double>(t) * kDt + 1e-9) {
      m->Take(run.sent[next].snapshot, run.sent[next].lastInputSeq);
      ++next;
    }
    const SteerInput in = t < kFrames ? Drag(t) : SteerInput{};
    const ClientMirror::Shown before = m->ShownCharacter(kSeat);
    const uint32_t seq = m->Step(in);
    EXPECT_EQ(seq, static_cast<uint32_t>(t + 1));
    const ClientMirror::Shown after = m->ShownCharacter(kSeat);
    if (next == 0) continue;  // nothing to show before the first snapshot
    if (t > 0 && t < kFrames && !(in == Drag(t - 1)) && !(in == SteerInput{})) {
      ++drags;
      // The kid turns toward the drag in this very frame (it runs from the next fixed step).
      const float want = fb::math::HeadingDegrees(glm::vec3(in.Direction().x, 0, in.Direction().y));
      answered += std::abs(std::remainder(want - after.yaw, 360.0f)) <
                  std::abs(std::remainder(want - before.yaw, 360.0f)) - 0.01f;
    }
    if (seq <= kFrames && run.appliedAt[seq] >= 0) {
      const float d = glm::length(Ground(after.position) - run.truth[run.appliedAt[seq]][kSeat]);
      worst = std::max(worst, d);
      near += d <= 0.25f;
      ++compared;
    }
    // The others: about 100 ms behind the newest snapshot, never ahead of it.
    if (t > 60) {
      const double newest = m->latest()->frame;
      EXPECT_LE(m->renderFrame(), newest + 1e-9) << "frame " << t;
      EXPECT_GE(m->renderFrame(),
                newest - ClientMirror::kInterpolationFrames - net.jitter / kDt - 2 * net.every)
          << "frame " << t;
    }
    if (HasFailure()) return;
  }
  EXPECT_EQ(answered, drags) << "drags answered in the frame they began";
  EXPECT_GT(drags, 10);
  ASSERT_GT(compared, 1000);
  if (net.oneWay == 0)
    EXPECT_LT(worst, 0.02f) << "with no delay, the prediction is the server's";
  else
    EXPECT_GE(near, compared * 99 / 100) << "worst " << worst;
  // Everything in: the own kid stands where the server has it, and the others too.
  EXPECT_EQ(next, run.sent.size());
  const auto& last = run.sent.back().snapshot;
  for (int s = 0; s < kSeats; ++s) {
    const glm::vec2 server(last.characters[s].x / 100.0f, last.characters[s].z / 100.0f);
    EXPECT_LT(glm::length(Ground(m->ShownPosition(s)) - server), 0.01f) << "seat " << s;
  }
  // And the generators show the server's repair.
  for (size_t i = 0; i < gens.size(); ++i)
    EXPECT_NEAR(gens[i]->health() / gens[i]->healthMax, last.generators[i] / 10000.0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Networks, MirrorOverNetwork,
                         ::testing::Values(Network{"no_delay_every_frame", 0, 0, 1},
                                           Network{"round_trip_150ms_jitter_30ms_20_a_second",
                                                   0.075, 0.030, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A snapshot of the real map's match at its start, for the tests that make up their own.
Snapshot FirstSnapshot(int seed) {
  fb::app::OnlineMatchSetup setup;
  setup.seed = seed;
  setup.human[kSeat] = true;
  std::string error;
  std::unique_ptr<OnlineMatch> m = OnlineMatch::Start(setup, error);
  EXPECT_TRUE(m) << error;
  if (!m) return {};
  m->Step({});
  return m->TakeSnapshot();
}

TEST_F(ClientMirrorTest,
       a_snapshot_puts_the_own_kid_at_the_servers_place_plus_its_unapplied_inputs) {
  Snapshot s = FirstSnapshot(4);
  ASSERT_EQ(s.characters.size(), static_cast<size_t>(kSeats));
  std::unique_ptr<ClientMirror> m = Mirror(4, kSeat);
  ASSERT_TRUE(m);
  m->Take(s, 0);
  const glm::vec2 start = Ground(m->ShownPosition(kSeat));
  EXPECT_NEAR(start.x, s.characters[kSeat].x / 100.0f, 0.006);
  std::vector<glm::vec2> after;  // the prediction after each input
  for (int k = 0; k < 40; ++k) {
    m->Step(SteerInput::FromDirection({1, 0}));
    after.push_back(Ground(m->ShownPosition(kSeat)));
  }
  ASSERT_GT(after.back().x - start.x, 0.4f) << "the drag moved the kid";
  // The server had the kid a metre further north after input 10 than the prediction did.
  s.frame += 12;
  const glm::vec2 server = after[9] + glm::vec2(0, 1);
  s.characters[kSeat].x = static_cast<int16_t>(std::lround(server.x * 100));
  s.characters[kSeat].z = static_cast<int16_t>(std::lround(server.y * 100));
  m->Take(s, 10);
  const glm::vec2 want = server + (after.back() - after[9]);
  EXPECT_LT(glm::length(Ground(m->ShownPosition(kSeat)) - want), 0.01f);
  EXPECT_NEAR(m->lastCorrection(), 1.0f, 0.01f);
  // A later snapshot agreeing with the corrected prediction moves nothing.
  const glm::vec2 now = Ground(m->ShownPosition(kSeat));
  s.frame += 30;
  s.characters[kSeat].x = static_cast<int16_t>(std::lround(now.x * 100));
  s.characters[kSeat].z = static_cast<int16_t>(std::lround(now.y * 100));
  m->Take(s, 40);
  EXPECT_LT(m->lastCorrection(), 0.01f);
  // An older snapshot than the newest taken is ignored.
  Snapshot old = s;
  old.frame -= 5;
  old.characters[kSeat].x += 300;
  m->Take(old, 40);
  EXPECT_LT(glm::length(Ground(m->ShownPosition(kSeat)) - now), 0.01f);
}

TEST_F(ClientMirrorTest, inputs_a_sender_numbered_are_kept_under_its_numbers) {
  std::unique_ptr<ClientMirror> m = Mirror(4, kSeat);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->Batch()) << "nothing to send before the first input";
  const SteerInput east = SteerInput::FromDirection({1, 0});
  m->Step(east, 1);
  m->Step(east, 0);  // held back by the sender: moved here, never answered for
  m->Step(east, 2);
  m->Step(east, 2);  // a number already used is no new input
  const auto batch = m->Batch();
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->firstSeq, 1u);
  EXPECT_EQ(batch->inputs.size(), 2u);
  // Numbering by Step itself goes on after the sender's.
  EXPECT_EQ(m->Step(east), 3u);
}

TEST_F(ClientMirrorTest, nothing_is_decided_on_the_client) {
  Snapshot s = FirstSnapshot(6);
  ASSERT_FALSE(s.generators.empty());
  // The own maniac put on a kid, both beside the first generator, for three seconds.
  std::unique_ptr<ClientMirror> m = Mirror(6, 0);
  ASSERT_TRUE(m);
  const glm::vec3 g = fb::GeneratorController::instance->generatorsList[0]->transform().position();
  for (int seat : {0, 1}) {
    s.characters[seat].x = static_cast<int16_t>(std::lround((g.x + 0.3f) * 100));
    s.characters[seat].z = static_cast<int16_t>(std::lround(g.z * 100));
  }
  m->Take(s, 0);
  for (int f = 0; f < 180; ++f) m->Step({});
  EXPECT_EQ(fb::GeneratorController::instance->generatorsList[0]->health(), 0.0f)
      << "no repair on the client";
  EXPECT_FALSE(m->SeatCharacter(1)->IsDead()) << "no catch on the client";
  EXPECT_EQ(m->ShownCharacter(1).status, CharacterStatus::Free);
  EXPECT_EQ(fb::GameController::instance->numRepaired, 0);
  EXPECT_FALSE(fb::GameController::instance->gameStarted) << "the match runs on the server only";
  // What the server says stands: the kid caught, the generator half repaired.
  s.frame += 10;
  s.characters[1].status = CharacterStatus::Caught;
  s.generators[0] = 5000;
  m->Take(s, 0);
  m->Step({});
  EXPECT_TRUE(m->SeatCharacter(1)->IsDead());
  EXPECT_EQ(m->ShownCharacter(1).status, CharacterStatus::Caught);
  const auto& gen = *fb::GeneratorController::instance->generatorsList[0];
  EXPECT_FLOAT_EQ(gen.health() / gen.healthMax, 0.5f);
}

TEST_F(ClientMirrorTest, a_seat_out_of_range_is_refused) {
  fb::app::ClientMirrorSetup setup;
  setup.seat = kSeats;
  std::string error;
  EXPECT_FALSE(ClientMirror::Start(setup, error));
  EXPECT_NE(error.find("seat"), std::string::npos) << error;
}

// The server in a child process, the client here, the wire's messages between them over a
// socket pair: every frame the client sends its batch and the server answers with a snapshot
// delta every third frame (else one empty byte). At the end the server sends its seat's score.
struct AutopilotPlay {
  int caughtSeen = 0;  // kids seen newly caught in the snapshots
  float score = -1;    // the seat's character's score on the server at the end
  bool escaped = false, over = false;
};

void ServeChild(int fd, int seed, int seat) {
  fb::Log::ClearSinks();
  fb::app::OnlineMatchSetup setup;
  setup.seed = seed;
  setup.human[seat] = true;
  std::string error;
  std::unique_ptr<OnlineMatch> m = OnlineMatch::Start(setup, error);
  if (!m) _exit(2);
  fb::online::InputQueue queue;
  std::map<uint32_t, Snapshot> sent;
  uint32_t ack = 0;
  uint8_t buf[fb::online::kMaxMessageBytes];
  for (long long n = 0; n < 15000; ++n) {
    const ssize_t got = recv(fd, buf, sizeof buf, 0);
    if (got <= 0) _exit(3);
    auto msg = fb::online::Decode(std::span<const uint8_t>(buf, static_cast<size_t>(got)));
    if (!msg || !std::holds_alternative<fb::online::InputBatch>(*msg)) _exit(4);
    const auto& batch = std::get<fb::online::InputBatch>(*msg);
    queue.Add(batch);
    ack = batch.ackFrame;
    std::array<SteerInput, kSeats> in{};
    in[seat] = queue.Next();
    m->Step(in);
    const bool last = m->Over() && m->frame() % 3 == 0;
    if (m->frame() % 3 == 0) {
      Snapshot now = m->TakeSnapshot();
      auto base = sent.find(ack);
      const std::vector<uint8_t> out = fb::online::Encode(fb::online::MakeDelta(
          now, base == sent.end() ? nullptr : &base->second, queue.lastApplied()));
      sent.erase(sent.begin(), sent.lower_bound(ack));
      sent[now.frame] = now;
      if (send(fd, out.data(), out.size(), 0) < 0) _exit(5);
    } else {
      const uint8_t none = 0;
      if (send(fd, &none, 1, 0) < 0) _exit(5);
    }
    if (last) break;
  }
  fb::Character* ch = m->SeatCharacter(seat);
  const std::string end = "score " + std::to_string(ch->score());
  send(fd, end.data(), end.size(), 0);
  // Until the client hangs up: a socket closed with batches unread would reset the connection
  // and take the score with it.
  while (recv(fd, buf, sizeof buf, 0) > 0) {
  }
  _exit(0);
}

AutopilotPlay PlayOnAutopilot(int seed, int seat) {
  AutopilotPlay play;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) {
    ADD_FAILURE() << "no socket pair";
    return play;
  }
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ServeChild(fds[1], seed, seat);
  }
  close(fds[1]);
  const int fd = fds[0];
  fb::app::ClientMirrorSetup setup;
  setup.seed = seed;
  setup.seat = seat;
  std::string error;
  std::unique_ptr<ClientMirror> m = ClientMirror::Start(setup, error);
  EXPECT_TRUE(m) << error;
  std::array<CharacterStatus, kSeats> status{};
  uint8_t buf[fb::online::kMaxMessageBytes];
  while (m) {
    m->Step(m->Autopilot());
    const std::vector<uint8_t> out = fb::online::Encode(*m->Batch());
    // After its last snapshot the server sends its score and goes: the batch may find nobody,
    // the score is read all the same.
    send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    const ssize_t got = recv(fd, buf, sizeof buf, 0);
    if (got <= 1) {
      if (got == 1) continue;
      break;
    }
    std::string why;
    auto msg = fb::online::Decode(std::span<const uint8_t>(buf, static_cast<size_t>(got)), &why);
    if (!msg) {
      // The server's last word: its seat's score.
      const std::string text(reinterpret_cast<const char*>(buf), static_cast<size_t>(got));
      if (text.rfind("score ", 0) == 0) play.score = std::stof(text.substr(6));
      break;
    }
    const auto& delta = std::get<fb::online::SnapshotDelta>(*msg);
    auto snap = fb::online::Apply(delta.baseFrame ? m->latest() : nullptr, delta, &why);
    if (!snap) {
      ADD_FAILURE() << "a delta that does not apply: " << why;
      break;
    }
    m->Take(*snap, delta.lastInputSeq);
    for (int s = 1; s < kSeats; ++s) {
      const CharacterStatus now = snap->characters[s].status;
      play.caughtSeen += now == CharacterStatus::Caught && status[s] == CharacterStatus::Free;
      status[s] = now;
    }
    play.escaped = snap->characters[seat].status == CharacterStatus::Escaped;
    play.over = snap->phase == fb::online::MatchPhase::Ended;
  }
  close(fd);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "server status " << wstatus;
  return play;
}

TEST_F(ClientMirrorTest, the_autopilot_plays_a_kid_and_the_maniac_sensibly_against_the_server) {
  const AutopilotPlay kid = PlayOnAutopilot(12, kSeat);
  EXPECT_TRUE(kid.over) << "the match ran to its end";
  // Standing a second at an unrepaired generator is worth 10 points: the kid went to them.
  EXPECT_TRUE(kid.escaped || kid.score >= 100.0f)
      << "score " << kid.score << ", over " << kid.over << ", caught " << kid.caughtSeen;
  const AutopilotPlay maniac = PlayOnAutopilot(12, 0);
  EXPECT_TRUE(maniac.over);
  EXPECT_GE(maniac.caughtSeen, 1) << "the maniac caught somebody";
}

}  // namespace
