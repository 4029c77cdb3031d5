// FSH hash blocks, on images built here block by block.
#include "codec/fsh_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "codec/refpack.h"
#include "platform/byte_order.h"
#include "platform/error.h"
#include "platform/memory_stream.h"
#include "platform/random.h"

namespace kovra {
namespace {

using Bytes = std::vector<uint8_t>;

// One block of a test chain: its type byte, and for type 0x6F the stored text and how many filler
// bytes follow it.
struct Block {
  uint8_t type;
  std::string text;  // for a hash block; other blocks carry 8 filler bytes
  size_t slack = 0;  // bytes after a hash block's text (0xEE)
};
using Chain = std::vector<Block>;

void PutLE32(Bytes& out, uint32_t v) {
  uint8_t b[4];
  StoreLE32(b, v);
  out.insert(out.end(), b, b + 4);
}

// The header is little-endian, with the type in the low byte and the distance to the next block in
// the upper 24 bits (0 for the last). A 0x6F body is a length field counting one more than the
// text, then the text and the slack. For "a,0x1" with no slack the body is 9 bytes, so next is 13.
Bytes BlockBytes(const Block& block, bool last) {
  Bytes body;
  if (block.type == 0x6F) {
    PutLE32(body, static_cast<uint32_t>(block.text.size() + 1));
    body.insert(body.end(), block.text.begin(), block.text.end());
    body.insert(body.end(), block.slack, 0xEE);
  } else {
    body.assign(8, 0xAB);
  }
  const uint32_t next = last ? 0 : static_cast<uint32_t>(body.size() + 4);
  Bytes out;
  PutLE32(out, block.type | next << 8);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The header is "SHPI", the total size, the entry count and "G264", followed by one 8-byte entry
// per chain (tag "ent" plus a digit, and the chain's offset), then the blocks back to back. With
// one chain the data starts at 24.
Bytes Image(const std::vector<Chain>& chains) {
  Bytes data;
  std::vector<uint32_t> offsets;
  const size_t dataStart = 16 + 8 * chains.size();
  for (const auto& chain : chains) {
    offsets.push_back(static_cast<uint32_t>(dataStart + data.size()));
    for (size_t k = 0; k < chain.size(); ++k) {
      Bytes b = BlockBytes(chain[k], k + 1 == chain.size());
      data.insert(data.end(), b.begin(), b.end());
    }
  }
  Bytes out = {'S', 'H', 'P', 'I'};
  PutLE32(out, static_cast<uint32_t>(dataStart + data.size()));
  PutLE32(out, static_cast<uint32_t>(chains.size()));
  out.insert(out.end(), {'G', '2', '6', '4'});
  for (size_t k = 0; k < chains.size(); ++k) {
    out.insert(out.end(), {'e', 'n', 't', static_cast<uint8_t>('0' + k)});
    PutLE32(out, offsets[k]);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The text of the k-th hash block as stored: its length field and bytes.
std::string StoredText(const Bytes& image, const TFshFile& fsh, size_t k, uint64_t base = 0) {
  // The length field counts one byte more than the text, so the returned string stops one byte
  // short of it.
  const uint64_t at = fsh.HashBlocks[k] - base;
  const uint32_t n = LoadLE32(image.data() + at);
  return std::string(image.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     image.begin() + static_cast<std::ptrdiff_t>(at + 4 + n - 1));
}

// The 0x7D block ahead is passed over and only the last comma field changes. StoreHash returns 0
// since every hash block was rewritten, and the size and position stay the same.
TEST(FshFile, ReadsAndReplacesTheLastField) {
  Bytes image = Image({{{0x7D, ""}, {0x6F, "a,b,0x1"}}});
  MemoryStream stream(image);
  TFshFile fsh;
  fsh.Load(stream);
  ASSERT_EQ(fsh.Hashes, std::vector<std::string>{"0x1"});
  ASSERT_EQ(fsh.Directory.size(), 1u);
  EXPECT_EQ(fsh.Directory[0].tag, "ent0");
  EXPECT_EQ(fsh.StoreHash("0x2", stream), 0u);
  EXPECT_EQ(StoredText(stream.Bytes(), fsh, 0), "a,b,0x2");
  EXPECT_EQ(stream.Bytes().size(), image.size());
  EXPECT_EQ(stream.Position(), 0u);
}

// "a b, c,0x1" (length field 11) becomes "ab,c,0x2" (length field 9). The two old bytes past the
// new end keep their values.
TEST(FshFile, RemovesSpacesAndKeepsTheBytesAfterAShorterText) {
  Bytes image = Image({{{0x6F, "a b, c,0x1"}}});
  MemoryStream stream(image);
  TFshFile fsh;
  fsh.Load(stream);
  fsh.StoreHash("0x2", stream);
  EXPECT_EQ(StoredText(stream.Bytes(), fsh, 0), "ab,c,0x2");
  const size_t textStart = fsh.HashBlocks[0] + 4;
  EXPECT_EQ(LoadLE32(stream.Bytes().data() + fsh.HashBlocks[0]), 9u);
  EXPECT_EQ(stream.Bytes()[textStart + 8], image[textStart + 8]);
  EXPECT_EQ(stream.Bytes()[textStart + 9], image[textStart + 9]);
}

// Chains are read in directory order, and blocks in chain order. ",," has an empty last field, so
// it gives no hash, yet it counts in HashBlocks and is left unchanged; "second," is stored as just
// "0xabc".
TEST(FshFile, FindsHashesInDirectoryThenChainOrder) {
  Bytes image = Image({{{0x7D, ""}, {0x6F, "x,first"}},
                       {{0x7D, ""}, {0x70, ""}},
                       {{0x7D, ""}, {0x6F, ",,"}, {0x6F, "second,"}, {0x6F, "y,third"}}});
  // At a nonzero position, as in an archive.
  Bytes archive(37, 0x55);
  archive.insert(archive.end(), image.begin(), image.end());
  MemoryStream stream(archive);
  stream.Seek(37);
  TFshFile fsh;
  fsh.Load(stream);
  EXPECT_EQ(fsh.Hashes, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(fsh.HashBlocks.size(), 4u);  // the empty text is a hash block too
  EXPECT_EQ(fsh.StartPosition, 37u);
  EXPECT_EQ(stream.Position(), 37u);
  fsh.StoreHash("0xabc", stream);
  EXPECT_EQ(StoredText(stream.Bytes(), fsh, 0), "x,0xabc");
  EXPECT_EQ(StoredText(stream.Bytes(), fsh, 1), ",,");
  EXPECT_EQ(StoredText(stream.Bytes(), fsh, 2), "0xabc");
  EXPECT_EQ(stream.Position(), 37u);
}

// Load unpacks a RefPack image to find its hash without moving the stream. StoreHash refuses it
// and the packed bytes stay as they were.
TEST(FshFile, ParsesPackedImagesWithoutMovingTheStream) {
  Bytes image = Image({{{0x6F, "a,0x12345678"}}});
  Bytes packed = RefPackEncode(image);
  packed.insert(packed.begin(), 5, 0);
  MemoryStream stream(packed);
  stream.Seek(5);
  TFshFile fsh;
  fsh.Load(stream);
  EXPECT_EQ(fsh.Hashes, std::vector<std::string>{"0x12345678"});
  EXPECT_EQ(stream.Position(), 5u);
  // Writing into the packed bytes would corrupt them.
  EXPECT_THROW(fsh.StoreHash("0x1", stream), Error);
  EXPECT_EQ(stream.Bytes(), packed);
}

TEST(FshFile, RejectsDamagedImagesKeepingWhatWasFound) {
  const Bytes good = Image({{{0x6F, "h,0x1"}}, {{0x7D, ""}, {0x6F, "h,0x2"}}});
  // Overwrites one little-endian 32-bit field in a copy of the good image.
  auto with = [&](size_t at, uint32_t value) {
    Bytes b = good;
    StoreLE32(b.data() + at, value);
    return b;
  };
  const size_t secondEntry = 16 + 8 + 4;  // offset field of the second directory entry
  // The second chain's first block header; the "next block" case keeps its 0x7D type but points
  // 0xFFFF bytes ahead.
  const size_t secondChain = LoadLE32(good.data() + secondEntry);
  Bytes cut = good;
  cut.resize(cut.size() - 3);
  struct Case {
    const char* name;
    Bytes image;
    const char* message;
    size_t hashesKept;
  } cases[] = {
      {"no SHPI", with(0, 0x49504853 + 1), "Not a FSH file", 0},
      {"too short", Bytes{'S', 'H', 'P', 'I', 0}, "Not a FSH file", 0},
      {"directory larger than the data", with(8, 0x10000000), "Not a FSH file", 0},
      {"entry offset past the end", with(secondEntry, 0x7FFFFFF0), "Seeking FSH hash failed", 1},
      {"next block past the end", with(secondChain, 0x7D | 0xFFFF00), "Seeking FSH hash failed", 1},
      {"text past the end", cut, "Seeking FSH hash failed", 1},
      {"text longer than its block", with(16 + 16 + 4, 0x1000), "Seeking FSH hash failed", 0},
  };
  // Damage in the second chain keeps the first chain's hash. Offset 36 is the first hash block's
  // length field, right after the 32 header and entry bytes, and the cut lands in the last text.
  // After any failure the stream is back at 0, and StoreHash writes only into blocks already
  // found.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.image);
    TFshFile fsh;
    try {
      fsh.Load(stream);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(fsh.Hashes.size(), c.hashesKept);
    EXPECT_EQ(stream.Position(), 0u);
    fsh.StoreHash("0x2", stream);  // only the blocks found are touched
  }
}

// Going from "0x1" to "0x12345678" adds 7 bytes. The first block has no room because the next
// block follows at once, and the third ends with the image data, so both keep their text and warn.
// StoreHash returns 2 for them.
TEST(FshFile, KeepsATextThatWouldOverrunTheNextBlock) {
  TEventer eventer;
  std::vector<std::string> warnings;
  eventer.OnEvent = [&](const void*, TMessageKind kind, const std::string& text) {
    if (kind == mkWarning) warnings.push_back(text);
  };
  // The first block has no room to grow; the second has 20 spare bytes; the
  // third is the last of the image and ends with the data.
  Bytes image = Image({{{0x6F, "a,0x1"}, {0x6F, "b,0x1", 20}}, {{0x6F, "c,0x1"}}});
  MemoryStream stream(image);
  TFshFile fsh;
  fsh.Eventer = &eventer;
  fsh.Load(stream);
  EXPECT_EQ(fsh.StoreHash("0x12345678", stream), 2u);
  EXPECT_EQ(StoredText(stream.Bytes(), fsh, 0), "a,0x1");
  EXPECT_EQ(StoredText(stream.Bytes(), fsh, 1), "b,0x12345678");
  EXPECT_EQ(StoredText(stream.Bytes(), fsh, 2), "c,0x1");
  EXPECT_EQ(stream.Bytes().size(), image.size());
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("does not fit"), std::string::npos);
}

TEST(FshFile, ReadsJoinedChainsOnce) {
  Bytes image = Image({{{0x6F, "a,0x1"}}});
  // A second directory entry pointing at the same block.
  Bytes twice = {'S', 'H', 'P', 'I', 0, 0, 0, 0, 2, 0, 0, 0, 'G', '2', '6', '4'};
  // Two 8-byte entries end the header at 32, where the block lands; skipping the one-chain image's
  // first 24 bytes copies just that block.
  const uint32_t blockOffset = 16 + 16;
  for (int k = 0; k < 2; ++k) {
    twice.insert(twice.end(), {'e', 'n', 't', 'x'});
    PutLE32(twice, blockOffset);
  }
  twice.insert(twice.end(), image.begin() + 24, image.end());
  MemoryStream stream(twice);
  TFshFile fsh;
  fsh.Load(stream);
  EXPECT_EQ(fsh.Hashes, std::vector<std::string>{"0x1"});
}

// Each hash is "0x" and eight lowercase hex digits, and reseeding with the same value repeats the
// hash.
TEST(RandomFshHash, IsTenLowerCaseCharacters) {
  RandomSeed(12345);
  for (int k = 0; k < 1000; ++k) {
    const std::string hash = RandomFshHash();
    ASSERT_EQ(hash.size(), 10u);
    EXPECT_EQ(hash.substr(0, 2), "0x");
    for (char c : hash.substr(2)) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c));
  }
  RandomSeed(7);
  const std::string first = RandomFshHash();
  RandomSeed(7);
  EXPECT_EQ(RandomFshHash(), first);
}

}  // namespace
}  // namespace kovra
