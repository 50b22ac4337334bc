// The lobby's messages: every kind comes back the same and in the same bytes, a malformed one is
// refused whole with its reason (and no text of its own), and a typed room code reads as a person
// means it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/online/Lobby.h"
#include "tests/support/ParamName.h"

namespace fb::online {
namespace {

using Bytes = std::vector<uint8_t>;

// Failing to parse records a test failure and yields a default RoomCode instead of stopping, so
// the helper can stand inside an expression such as a row of a value list.
RoomCode Code(const char* text) {
  auto code = ParseRoomCode(text);
  EXPECT_TRUE(code.has_value()) << text;
  return code.value_or(RoomCode{});
}

// Steps of 17, wrapped to a byte, make every byte of the token differ, so a dropped or shifted
// byte shows. Token(200) runs 200, 217, 234, 251, then 268 - 256 = 12.
RejoinToken Token(uint8_t first) {
  RejoinToken t;
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(first + i * 17);
  return t;
}

// A valid room that the refusal rows below break in one place at a time: the host, player 2, holds
// seat 0 and player 5 holds seat 3. Changing the players or seats changes what those rows test.
RoomState TwoPlayers() {
  RoomState s;
  s.host = 2;
  s.difficulty = Difficulty::Hard;
  s.startAt = 2;
  s.seats[0] = {2, true, false};
  s.seats[3] = {5, false, true};
  return s;
}

struct Sample {
  const char* name;
  LobbyMessage message;
};

class LobbyRoundTrip : public ::testing::TestWithParam<Sample> {};

// Values and bytes are both compared, because equal structs alone would not show that a second
// encoding matches the first. The ASSERT guards the dereferences after it.
TEST_P(LobbyRoundTrip, comes_back_the_same_and_in_the_same_bytes) {
  Bytes bytes = Encode(GetParam().message);
  EXPECT_TRUE(IsLobbyMessage(bytes));
  std::string error;
  auto back = DecodeLobby(bytes, &error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_EQ(*back, GetParam().message);
  EXPECT_EQ(Encode(*back), bytes);
  // The match's decoder does not take it for one of its own.
  EXPECT_FALSE(Decode(bytes).has_value());
}

// Seat 0 loses and seats 1 to 4 win, which the winners test at the end relies on. The numbers
// include a negative one and one too large for 16 bits, so a narrowed or unsigned field would not
// survive the round trip.
MatchEnd SampleEnd() {
  MatchEnd e;
  e.seat = 3;
  for (int i = 0; i < kRoomSeats; ++i)
    e.results[static_cast<size_t>(i)] = {i == 0 ? SeatOutcome::Lost : SeatOutcome::Won, 1234, 56789,
                                         -7, 180055};
  return e;
}

// Several rows sit on the edge of what is accepted: seat 4 and a start-at of 5 pass here, while
// seat 5 and a start-at of 6 are refused below. The match_start row names seat 1 as receiver and
// marks it as a person, since the decoder refuses a receiver who is not one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LobbyRoundTrip,
    ::testing::Values(
        Sample{"create_any_seat", CreateRoom{}},
        Sample{"create_maniac_start_at_five", CreateRoom{0, 5, Difficulty::Easy}},
        Sample{"join_without_token", JoinRoom{Code("0123456789"), std::nullopt, kAnySeat}},
        Sample{"join_with_token", JoinRoom{Code("ZZZZZZZZZZ"), Token(3), 4}},
        Sample{"take_seat", TakeSeat{4}}, Sample{"ready", SetReady{true}},
        Sample{"not_ready", SetReady{false}}, Sample{"difficulty", SetDifficulty{Difficulty::Hard}},
        Sample{"start", StartMatch{}}, Sample{"leave", LeaveRoom{}},
        Sample{"welcome", Welcome{Code("ABCDEFGHJK"), 255, 2, Token(200)}},
        Sample{"empty_room_state", RoomState{}}, Sample{"room_state", TwoPlayers()},
        Sample{"match_start", MatchStart{0xfedcba98u,
                                         "Game2-test_1",
                                         1,
                                         16667,
                                         Difficulty::Easy,
                                         {false, true, false, true, true}}},
        Sample{"match_end", SampleEnd()}, Sample{"error", ErrorMessage{LobbyError::NotReady}},
        Sample{"elsewhere", RoomElsewhere{"ws://192.168.1.20:8081/rooms"}}),
    fbtest::ParamName());

// Each row makes one malformed message; the decoder refuses it and says why.
struct Malformed {
  const char* name;
  // Held as a function so the bytes are built when the row's test runs, not when the table is.
  std::function<Bytes()> make;
  const char* reason;  // a piece of the reason given
};

// The encoding of `m` with `patch` written over it from byte `offset` (growing it if need be).
Bytes Patched(const LobbyMessage& m, size_t offset, Bytes patch) {
  Bytes b = Encode(m);
  // Only ever grows, with zeros in any gap. StartMatch encodes to 2 bytes, so a one-byte patch at
  // kBody makes it 3 and leaves one byte over, while a patch inside a message keeps its length.
  if (b.size() < offset + patch.size()) b.resize(offset + patch.size());
  for (size_t i = 0; i < patch.size(); ++i) b[offset + i] = patch[i];
  return b;
}

Bytes Cut(const LobbyMessage& m, size_t drop) {
  Bytes b = Encode(m);
  // `drop` must not exceed the encoded size, or the unsigned subtraction wraps to a huge length.
  b.resize(b.size() - drop);
  return b;
}

// Offsets: version 0, kind 1, then the fields in the order Lobby.cpp writes them.
constexpr size_t kBody = 2;
// The first seat's byte offset, 2 + 4 = 6. From here down this name hides the seat count of the
// same name that SampleEnd loops over. A seat takes two bytes, player then flags, so seat n starts
// at 6 + 2n.
constexpr size_t kRoomSeats = kBody + 4;  // phase, host, difficulty, start-at

class LobbyRefuse : public ::testing::TestWithParam<Malformed> {};

TEST_P(LobbyRefuse, a_malformed_message_whole_with_its_reason) {
  Bytes bytes = GetParam().make();
  std::string error;
  EXPECT_FALSE(DecodeLobby(bytes, &error).has_value());
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// A patch breaks one rule and leaves the rest of the message valid, so the expected reason can
// come from that rule alone. When a field is added or moved in the encoding, the offsets here must
// follow, or a row will hit another field and report another reason.
INSTANTIATE_TEST_SUITE_P(
    Rules, LobbyRefuse,
    ::testing::Values(
        Malformed{"empty", [] { return Bytes{}; }, "cut short"},
        Malformed{"newer_version", [] { return Patched(StartMatch{}, 0, {kProtocolVersion + 1}); },
                  "protocol version 2"},
        Malformed{"a_match_message",
                  [] {
                    // A well-formed match message, so its kind byte is what gets it refused. This
                    // is the reverse of the round trip's check that the match decoder refuses
                    // lobby messages.
                    return Encode(InputBatch{1, 0, {SteerInput{}}});
                  },
                  "unknown lobby message kind 1"},
        Malformed{"unknown_kind", [] { return Patched(StartMatch{}, 1, {23}); }, "kind 23"},
        Malformed{"byte_left_over", [] { return Patched(StartMatch{}, kBody, {0}); },
                  "1 bytes after"},
        Malformed{"oversized",
                  [] { return Patched(StartMatch{}, kBody, Bytes(kMaxMessageBytes, 0)); },
                  "over 1024"},
        Malformed{"seat_past_the_kids", [] { return Patched(TakeSeat{}, kBody, {5}); },
                  "seat 5 outside"},
        Malformed{"any_seat_where_one_is_needed",
                  [] { return Patched(TakeSeat{}, kBody, {kAnySeat}); }, "seat 255 outside"},
        Malformed{"start_at_past_the_seats", [] { return Patched(CreateRoom{}, kBody + 1, {6}); },
                  "start-at count 6"},
        Malformed{"unknown_difficulty", [] { return Patched(SetDifficulty{}, kBody, {3}); },
                  "unknown difficulty 3"},
        Malformed{"ready_neither_yes_nor_no", [] { return Patched(SetReady{}, kBody, {2}); },
                  "neither 0 nor 1"},
        Malformed{"code_in_lower_case",
                  [] { return Patched(JoinRoom{Code("ABCDEFGHJK")}, kBody, {'a'}); },
                  "room code holds"},
        Malformed{"code_with_an_ambiguous_letter",
                  [] { return Patched(JoinRoom{Code("ABCDEFGHJK")}, kBody + 3, {'O'}); },
                  "room code holds"},
        Malformed{"join_flag_unknown",
                  [] { return Patched(JoinRoom{Code("ABCDEFGHJK")}, kBody + 11, {2}); },
                  "unknown bits"},
        Malformed{"join_token_cut_short",
                  [] {
                    // The flag byte still announces a token, but the token's last byte is gone.
                    return Cut(JoinRoom{Code("ABCDEFGHJK"), Token(1)}, 1);
                  },
                  "cut short"},
        Malformed{"welcome_to_player_zero",
                  [] { return Patched(Welcome{Code("ABCDEFGHJK")}, kBody + 10, {0}); }, "player 0"},
        Malformed{"seat_ready_with_nobody",
                  [] {
                    // Seat 1 starts at 6 + 2 = 8. Player 0 stands for nobody, so the ready flag
                    // beside it has no owner.
                    return Patched(TwoPlayers(), kRoomSeats + 2 * 1, {0, 1});
                  },
                  "nobody"},
        Malformed{"seat_flag_unknown", [] { return Patched(TwoPlayers(), kRoomSeats + 1, {4}); },
                  "unknown bits"},
        Malformed{"one_player_two_seats",
                  [] {
                    // Seat 4, at 6 + 8 = 14, is given to player 2, who already holds seat 0. Its
                    // flags stay 0 so that the repeated player is the one thing wrong.
                    return Patched(TwoPlayers(), kRoomSeats + 2 * 4, {2, 0});
                  },
                  "two seats"},
        Malformed{"host_without_a_seat", [] { return Patched(TwoPlayers(), kBody + 1, {9}); },
                  "host holds no seat"},
        Malformed{"room_phase_unknown", [] { return Patched(TwoPlayers(), kBody, {2}); },
                  "unknown room phase"},
        Malformed{"scene_name_empty", [] { return Patched(MatchStart{}, kBody + 4, {0}); },
                  "outside 1..32"},
        Malformed{"scene_name_a_path",
                  [] {
                    // The name's text starts after a four-byte field and the length byte. The
                    // length is left alone, so the characters themselves cause the refusal.
                    return Patched(MatchStart{}, kBody + 5, {'.', '.', '/'});
                  },
                  "may not"},
        Malformed{"step_of_nothing",
                  [] {
                    MatchStart m;
                    m.human[0] = true;
                    // The step follows the four-byte field, the length byte, a five-letter default
                    // scene name and the seat byte: 2 + 4 + 1 + 5 + 1 = 13. A default name of
                    // another length would move it.
                    return Patched(m, kBody + 4 + 1 + 5 + 1, {0, 0, 0, 0});
                  },
                  "step of 0"},
        Malformed{"receiver_not_a_person",
                  [] {
                    MatchStart m;
                    m.seat = 2;
                    // Somebody is a person, just not the receiver in seat 2, so the set of people
                    // is not empty and the receiver rule is what fails.
                    m.human[1] = true;
                    return Encode(m);
                  },
                  "not a person"},
        Malformed{"human_seat_bits_past_five",
                  [] {
                    MatchStart m;
                    m.human[0] = true;
                    Bytes b = Encode(m);
                    // Bits 0 to 4 cover the five seats and 0x20 is bit 5. This works while the
                    // human bits are the message's last byte.
                    b.back() |= 0x20;
                    return b;
                  },
                  "unknown bits"},
        Malformed{"outcome_unknown", [] { return Patched(SampleEnd(), kBody + 1, {3}); },
                  "unknown outcome 3"},
        Malformed{"error_code_zero", [] { return Patched(ErrorMessage{}, kBody, {0}); },
                  "unknown error code 0"},
        Malformed{"error_code_unknown", [] { return Patched(ErrorMessage{}, kBody, {99}); },
                  "unknown error code 99"},
        Malformed{"address_with_a_space",
                  [] { return Patched(RoomElsewhere{"ws://a/b"}, kBody + 3, {' '}); }, "may not"},
        Malformed{"address_with_a_newline",
                  [] { return Patched(RoomElsewhere{"ws://a/b"}, kBody + 3, {'\n'}); }, "may not"}),
    fbtest::ParamName());

TEST(LobbyRefuse, a_reason_quotes_none_of_the_message_text) {
  Bytes b = Encode(RoomElsewhere{"ws://evil/ab"});
  // Overwrites the final letter with an escape character and keeps the length, so the refusal is
  // about the text. The reason may be printed, so neither the address nor the control character
  // may appear in it.
  b[b.size() - 1] = '\x1b';
  std::string error;
  ASSERT_FALSE(DecodeLobby(b, &error).has_value());
  EXPECT_EQ(error.find("evil"), std::string::npos) << error;
  EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
}

struct Typed {
  const char* name;
  const char* text;
  const char* code;  // nullptr: refused
};

class RoomCodeTyped : public ::testing::TestWithParam<Typed> {};

TEST_P(RoomCodeTyped, reads_as_the_person_means_it) {
  auto code = ParseRoomCode(GetParam().text);
  if (!GetParam().code) {
    // GoogleTest evaluates the streamed text only when the expectation fails, which is when `code`
    // holds a value, so the dereference never touches an empty optional.
    EXPECT_FALSE(code.has_value()) << ToString(*code);
    return;
  }
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(ToString(*code), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RoomCodeTyped,
    ::testing::Values(Typed{"canonical", "7H3KQ9ZXMV", "7H3KQ9ZXMV"},
                      Typed{"lower_case_with_dashes", "7h3kq-9zxmv", "7H3KQ9ZXMV"},
                      Typed{"spaces", " 7H3K Q9ZX MV ", "7H3KQ9ZXMV"},
                      Typed{"o_read_as_zero_i_and_l_as_one", "oIL0000000", "0110000000"},
                      Typed{"one_short", "7H3KQ9ZXM", nullptr},
                      Typed{"one_long", "7H3KQ9ZXMVA", nullptr},
                      Typed{"u_is_not_of_the_alphabet", "7H3KQ9ZXMU", nullptr},
                      Typed{"punctuation", "7H3KQ9ZX/V", nullptr}),
    fbtest::ParamName());

TEST(LobbyResult, the_winners_are_the_seats_that_won) {
  MatchEnd e = SampleEnd();
  EXPECT_EQ(Winners(e), (std::vector<int>{1, 2, 3, 4}));
  // Turns the result round so that seat 0 wins alone, which shows that the list follows the
  // outcomes and can include the maniac's seat.
  for (auto& r : e.results) r.outcome = SeatOutcome::Lost;
  e.results[0].outcome = SeatOutcome::Won;
  EXPECT_EQ(Winners(e), (std::vector<int>{0}));
}

}  // namespace
}  // namespace fb::online
