// RefPack encoder and decoder on byte buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec/refpack.h"
#include "codec/refpack_segments.h"
#include "platform/error.h"
#include "tests/codec/refpack_reference.h"

namespace kovra {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Random(size_t n, uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng() % static_cast<uint32_t>(alphabet));
  return out;
}

// Words of a small vocabulary: many candidates per two-byte key.
Bytes TextLike(size_t n, uint32_t seed) {
  static const char* words[] = {"the ", "of ", "archive ", "index ", "file ", "and ", "compressed ",
                                "a ", "to ", "in ", "game ", "data ", "\n", "    ", "theory ", "thee "};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < n) text += words[rng() % std::size(words)];
  text.resize(n);
  return FromText(text);
}

// Zero runs, small numbers and repeated records, as executables have.
Bytes BinaryLike(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    switch (rng() % 4) {
      case 0: out.insert(out.end(), rng() % 300, 0); break;
      case 1:
        for (int k = 0; k < 16; ++k) out.push_back(static_cast<uint8_t>(rng() % 8));
        break;
      case 2:
        if (out.size() > 64) {
          size_t from = rng() % (out.size() - 32);
          size_t len = 4 + rng() % 28;
          for (size_t k = 0; k < len; ++k) out.push_back(out[from + k]);
        }
        break;
      default:
        for (int k = 0; k < 8; ++k) out.push_back(static_cast<uint8_t>(rng()));
    }
  }
  out.resize(n);
  return out;
}

// A random block that comes back at `distance`, so the second copy matches
// it exactly `distance` bytes back.
Bytes RepeatAt(size_t distance, size_t blockSize, uint32_t seed) {
  Bytes out = Random(distance + blockSize, seed);
  std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(blockSize),
            out.begin() + static_cast<std::ptrdiff_t>(distance));
  return out;
}

// `length` bytes at position 0 recur at `distance` (or, with `recur` false,
// bytes that match nothing stand there); the filler between shares no byte
// with them.
Bytes MatchOf(size_t length, size_t distance, bool recur = true) {
  Bytes out = Random(distance + length + 16, 7, 16);
  for (auto& b : out) b = static_cast<uint8_t>(b + 230);
  for (size_t k = 0; k < length; ++k) {
    out[k] = static_cast<uint8_t>(k % 200 + 1);
    out[distance + k] = recur ? out[k] : static_cast<uint8_t>(200 - k % 200);
  }
  return out;
}

// The two-byte key "xy" recurs more than 50 times between a long match and
// its source, so the search gives up before it reaches the source.
Bytes BeyondStepLimit(int repeats) {
  Bytes out = FromText("xyLONGMATCHTEXT-");
  std::mt19937 rng(3);
  for (int k = 0; k < repeats; ++k) {
    out.push_back('x');
    out.push_back('y');
    for (int j = 0; j < 6; ++j) out.push_back(static_cast<uint8_t>(128 + rng() % 128));
  }
  Bytes tail = FromText("xyLONGMATCHTEXT-");
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(RefPackEncode, GivesTheDocumentedBytes) {
  Bytes abcd;
  for (int k = 0; k < 300; ++k) abcd.insert(abcd.end(), {'a', 'b', 'c', 'd'});
  Bytes noPairs(113);
  for (size_t k = 0; k < noPairs.size(); ++k) noPairs[k] = static_cast<uint8_t>(k);
  Bytes noPairsPacked = {0x10, 0xFB, 0x00, 0x00, 0x71, 0xFB};
  noPairsPacked.insert(noPairsPacked.end(), noPairs.begin(), noPairs.begin() + 112);
  noPairsPacked.insert(noPairsPacked.end(), {0xFD, 112});

  struct Case {
    const char* name;
    Bytes input;
    Bytes packed;
  } cases[] = {
      {"empty", {}, {0x10, 0xFB, 0, 0, 0, 0xFC}},
      {"abc", FromText("abc"), {0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}},
      {"200 a", Bytes(200, 'a'), {0x10, 0xFB, 0, 0, 0xC8, 0xC1, 0, 0, 0xC2, 'a', 0xFC}},
      {"113 without a repeated pair", noPairs, noPairsPacked},
      {"abcd 300 times", abcd,
       {0x10, 0xFB, 0, 0x04, 0xB0, 0xE0, 'a', 'b', 'c', 'd', 0xCC, 0, 3, 0xFF, 0xC0, 0, 3, 0xA3, 0xFC}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packed = RefPackEncode(c.input);
    EXPECT_EQ(packed, c.packed);
    EXPECT_EQ(RefPackDecode(packed), c.input);
  }
  EXPECT_EQ(noPairsPacked.size(), 120u);
}

TEST(RefPackEncode, MatchesTheReferenceSearchByteForByte) {
  struct Case {
    std::string name;
    Bytes input;
  };
  std::vector<Case> cases = {
      {"text", TextLike(300000, 1)},
      {"binary", BinaryLike(300000, 2)},
      {"random", Random(60000, 3)},
      {"four symbols", Random(200000, 4, 4)},
      {"two symbols", Random(100000, 5, 2)},
      {"long runs", BinaryLike(20000, 6)},
      {"zeros", Bytes(70000, 0)},
      {"beyond the step limit", BeyondStepLimit(60)},
      {"at the step limit", BeyondStepLimit(49)},
  };
  for (size_t distance : {131070u, 131071u, 131072u, 131073u}) {
    cases.push_back({"repeat at " + std::to_string(distance), RepeatAt(distance, 3000, 8)});
  }
  // The same far repeat once the position tables have wrapped around.
  Bytes wrapped = Random(150000, 9);
  const Bytes far = RepeatAt(131071, 3000, 10);
  wrapped.insert(wrapped.end(), far.begin(), far.end());
  cases.push_back({"repeat at 131071 after 150000 bytes", wrapped});
  for (auto [length, distance] : {std::pair<size_t, size_t>{3, 1024}, {3, 1025}, {4, 16384}, {4, 16385},
                                  {5, 16385}, {10, 1024}, {11, 1024}, {67, 16384}, {68, 16384},
                                  {1028, 131071}, {1029, 5}, {2000, 131071}}) {
    cases.push_back({"match " + std::to_string(length) + " at " + std::to_string(distance),
                     MatchOf(length, distance)});
  }
  // Every short input over two symbols: the end of the input in all shapes.
  for (size_t n = 0; n <= 9; ++n) {
    for (uint32_t bits = 0; bits < (1u << n); ++bits) {
      Bytes input(n);
      for (size_t k = 0; k < n; ++k) input[k] = (bits >> k) & 1 ? 'b' : 'a';
      cases.push_back({"short " + std::to_string(n) + "/" + std::to_string(bits), input});
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packed = RefPackEncode(c.input);
    ASSERT_EQ(packed, test::ReferenceRefPackEncode(c.input));
    ASSERT_EQ(RefPackDecode(packed), c.input);
  }
}

// Parsed in segments on threads of their own, the bytes are the plain
// search's: parses that meet inside a segment, matches that span one or
// several segment starts, parses that never meet before the end (zeros, a
// period the segment starts do not share), segments shorter than a match
// and longer than the window.
TEST(RefPackEncode, GivesTheSameBytesInSegments) {
  Bytes wrapped = Random(150000, 9);
  const Bytes far = RepeatAt(131071, 3000, 10);
  wrapped.insert(wrapped.end(), far.begin(), far.end());
  Bytes period;
  while (period.size() < 40000) {
    const Bytes piece = Random(777, 14);
    period.insert(period.end(), piece.begin(), piece.end());
  }
  struct Case {
    std::string name;
    Bytes input;
    uint32_t segment;
  } cases[] = {
      {"text", TextLike(100000, 1), 4000},
      {"text in two", TextLike(300000, 15), 150001},
      {"binary", BinaryLike(120000, 2), 7919},
      {"random", Random(60000, 3), 2000},
      {"four symbols", Random(100000, 4, 4), 4099},
      {"zeros", Bytes(70000, 0), 2000},
      {"zeros, segments shorter than a match", Bytes(20000, 0), 500},
      {"a period of 777", period, 1001},
      {"beyond the step limit", BeyondStepLimit(60), 16},
      {"match 2000 at 131071", MatchOf(2000, 131071), 1000},
      {"repeat at 131071 after 150000 bytes", wrapped, 40000},
      {"one byte a segment", TextLike(40, 16), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RefPackEncodeInSegments(c.input, c.segment), test::ReferenceRefPackEncode(c.input));
  }
}

// Told block by block, the encoder still gives the same bytes, and the
// counts rise to the whole size.
TEST(RefPackEncode, TellsItsProgressWithoutChangingTheBytes) {
  for (const Bytes& input : {TextLike(3 * kRefPackProgressBlock + 1000, 7), Random(kRefPackProgressBlock / 2, 8)}) {
    std::vector<uint64_t> told;
    const Bytes packed = RefPackEncode(input, [&](uint64_t done) { told.push_back(done); });
    EXPECT_EQ(packed, RefPackEncode(input));
    ASSERT_FALSE(told.empty());
    EXPECT_GE(told.size(), input.size() / kRefPackProgressBlock);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), input.size());
  }
  // On several threads the calling thread tells the progress of all.
  const Bytes large = TextLike(2 * kRefPackMinSegment + 5000, 17);
  std::vector<uint64_t> told;
  const auto caller = std::this_thread::get_id();
  const Bytes packed = RefPackEncode(large, [&](uint64_t done) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    told.push_back(done);
  }, 2);
  EXPECT_EQ(packed, RefPackEncode(large));
  EXPECT_GE(told.size(), large.size() / kRefPackProgressBlock / 2);
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_EQ(told.back(), large.size());
}

TEST(RefPackEncode, KeepsTheSearchRulesAtTheLimits) {
  // A match of 3 is taken up to 1024 back, of 4 up to 16384 back; 5 and more
  // use the four-byte form further back, within the window.
  auto usesMatch = [](size_t length, size_t distance) {
    Bytes with = MatchOf(length, distance), without = MatchOf(length, distance, false);
    EXPECT_EQ(RefPackDecode(RefPackEncode(with)), with);
    return RefPackEncode(with).size() < RefPackEncode(without).size();
  };
  EXPECT_TRUE(usesMatch(3, 1024));
  EXPECT_FALSE(usesMatch(3, 1025));
  EXPECT_TRUE(usesMatch(4, 16384));
  EXPECT_FALSE(usesMatch(4, 16385));
  EXPECT_TRUE(usesMatch(5, 16385));
  EXPECT_FALSE(usesMatch(200, 131072));
  EXPECT_TRUE(usesMatch(200, 131071));
}

TEST(RefPackEncode, RoundTripsEveryShapeOfInput) {
  std::vector<Bytes> inputs = {{}, {1}, {1, 2}, {1, 2, 3}, {7, 7, 7, 7}, {1, 2, 1, 2, 1},
                               Bytes(5000, 0xFF), Random(1 << 20, 11), TextLike(1 << 20, 12)};
  Bytes largest = BinaryLike(kRefPackMaxInput - 1, 13);
  inputs.push_back(largest);
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.size());
    Bytes packed = RefPackEncode(input);
    ASSERT_LE(packed.size(), input.size() + input.size() / 112 + 7);
    EXPECT_EQ(RefPackUnpackedSize(packed), input.size());
    ASSERT_EQ(RefPackDecode(packed), input);
  }
  EXPECT_EQ(RefPackEncode(largest, {}, 4), RefPackEncode(largest));
}

TEST(RefPackEncode, RefusesInputTheHeaderCannotDescribe) {
  Bytes tooLarge(kRefPackMaxInput);
  EXPECT_THROW(RefPackEncode(tooLarge), Error);
}

// Packed streams are built from their commands here, so each corruption is
// exactly the one named.
Bytes Stream(uint32_t size, Bytes commands) {
  Bytes out = {0x10, 0xFB, static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
               static_cast<uint8_t>(size)};
  out.insert(out.end(), commands.begin(), commands.end());
  return out;
}

TEST(RefPackDecode, RejectsCorruptStreams) {
  struct Case {
    const char* name;
    Bytes packed;
    const char* message;
  } cases[] = {
      {"no header", {0x10, 0xFB, 0}, "too few"},
      {"no signature", {0x10, 0xFA, 0, 0, 0, 0xFC}, "Not a RefPack"},
      {"match before the start", Stream(7, {0xE0, 1, 2, 3, 4, 0x00, 0x04, 0xFC}), "before the start"},
      {"more than declared", Stream(6, {0xE0, 1, 2, 3, 4, 0x00, 0x00, 0xFC}), "more than the declared"},
      {"end literals past the size", Stream(2, {0xFF, 1, 2, 3}), "more than the declared"},
      {"fewer than declared", Stream(9, {0xE0, 1, 2, 3, 4, 0xFC}), "ends after 4 of the declared 9"},
      {"no end and too short", Stream(9, {0xE0, 1, 2, 3, 4}), "ends after 4"},
      {"literals cut off", Stream(8, {0xE1, 1, 2, 3, 4}), "past the end of the data"},
      {"command cut off", Stream(8, {0xE0, 1, 2, 3, 4, 0xC0, 0}), "truncated command"},
      {"end literals cut off", Stream(3, {0xFF, 1, 2}), "past the end of the data"},
      {"size beyond what the bytes can give", Stream(0xFFFFFF, {0xE0, 1, 2, 3, 4, 0xFC}), "cannot unpack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      RefPackDecode(c.packed);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(RefPackDecode, RejectsEveryTruncationOfAStream) {
  Bytes input = TextLike(3000, 21);
  Bytes packed = RefPackEncode(input);
  for (size_t cut = 0; cut + 1 < packed.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_THROW(RefPackDecode(std::span<const uint8_t>(packed.data(), cut)), Error);
  }
}

TEST(RefPackDecode, AcceptsStreamsWithoutEndCommandOrWithTrailingBytes) {
  Bytes noEnd = Stream(7, {0x01, 0x00, 'q'});  // 1 literal, then 3 more repeating it... see below
  // 0x01 = one literal and a match of 3 at distance 1: "qqqq"; then 3 bytes short.
  EXPECT_THROW(RefPackDecode(noEnd), Error);
  Bytes exact = Stream(4, {0x01, 0x00, 'q'});
  EXPECT_EQ(RefPackDecode(exact), FromText("qqqq"));
  Bytes trailing = RefPackEncode(FromText("abcabcabc"));
  trailing.insert(trailing.end(), {0xE5, 0xFF, 0x00});
  EXPECT_EQ(RefPackDecode(trailing), FromText("abcabcabc"));
}

// Every short distance, with lengths around the 16-byte steps of the copy,
// far enough from both ends for the decoder's fast loop; the expected bytes
// come from the byte-by-byte copy the format describes.
TEST(RefPackDecode, RepeatsShortPeriodsAsAByteCopyWould) {
  Bytes commands, expected;
  std::mt19937 rng(31);
  auto literals = [&](size_t groups) {  // a literal run of 4 * groups bytes
    commands.push_back(static_cast<uint8_t>(0xE0 + groups - 1));
    for (size_t k = 0; k < 4 * groups; ++k) {
      auto b = static_cast<uint8_t>(rng());
      commands.push_back(b);
      expected.push_back(b);
    }
  };
  for (size_t distance = 1; distance <= 20; ++distance) {
    for (size_t length : {5u, 6u, 15u, 16u, 17u, 31u, 33u, 100u, 1028u}) {
      literals(5);
      const size_t d = distance - 1, l = length - 5;
      commands.insert(commands.end(), {static_cast<uint8_t>(0xC0 + ((l >> 8) << 2)), static_cast<uint8_t>(d >> 8),
                                       static_cast<uint8_t>(d), static_cast<uint8_t>(l)});
      for (size_t k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
    }
  }
  for (int k = 0; k < 12; ++k) literals(28);  // keeps the matches away from the end
  commands.push_back(0xFC);
  EXPECT_EQ(RefPackDecode(Stream(static_cast<uint32_t>(expected.size()), commands)), expected);
}

}  // namespace
}  // namespace kovra
