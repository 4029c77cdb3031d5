// Chunkzip unpacking, built from chunks deflated here with zlib.
#include "codec/chunkzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/memory_stream.h"
#include "tests/support/temp_dir.h"

namespace kovra {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns text into bytes one character per byte, with no terminator.
Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Packs a whole buffer as one zlib stream. The output is sized by compressBound, then trimmed to
// the size compress reports; a non-OK result fails the calling test but still returns the buffer.
Bytes Deflate(const Bytes& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, plain.data(), static_cast<uLong>(plain.size())), Z_OK);
  out.resize(size);
  return out;
}

void PutBE32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A chunkzip file whose chunks are the given packed streams.
Bytes Chunkzip(uint32_t chunkSize, const std::vector<Bytes>& chunks) {
  // The header is the 8-byte "chunkzip" tag and two big-endian 32-bit fields, the second being the
  // chunk size. So the first chunk's length field sits at offset 16 and its packed bytes start at
  // 20.
  Bytes out = FromText("chunkzip");
  PutBE32(out, 0x12345678);
  PutBE32(out, chunkSize);
  for (const auto& chunk : chunks) {
    PutBE32(out, static_cast<uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// A successful decode must return true and leave the target rewound to position 0.
Bytes Decode(const Bytes& file) {
  MemoryStream source(file), target;
  EXPECT_TRUE(ChunkzipDecodeTo(source, target));
  EXPECT_EQ(target.Position(), 0u);
  return target.Bytes();
}

TEST(Chunkzip, UnpacksChunksInFileOrder) {
  Bytes big(200000);
  std::mt19937 rng(1);
  for (auto& b : big) b = static_cast<uint8_t>(rng() % 4);
  Bytes bigAndAbc = big;
  bigAndAbc.insert(bigAndAbc.end(), {'a', 'b', 'c'});
  struct Case {
    const char* name;
    uint32_t chunkSize;
    std::vector<Bytes> plain;
  } cases[] = {
      {"one chunk", 4096, {FromText("abc")}},
      {"two chunks", 4096, {FromText("first,"), FromText("second")}},
      {"inflates past the chunk size", 64, {big, FromText("abc")}},
      {"chunk size 0", 0, {big}},
      {"empty chunk", 16, {Bytes{}, FromText("x")}},
  };
  // Each case must come back as its plain chunks joined in file order, including a chunk that
  // unpacks to far more than the chunk size, a chunk size of 0, and a chunk that was empty before
  // packing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> packed;
    Bytes expected;
    for (const auto& p : c.plain) {
      packed.push_back(Deflate(p));
      expected.insert(expected.end(), p.begin(), p.end());
    }
    EXPECT_EQ(Decode(Chunkzip(c.chunkSize, packed)), expected);
  }
}

// The chunk size does not cap the packed length: 5000 random bytes barely shrink, yet the single
// 16-byte-size chunk is accepted.
TEST(Chunkzip, AcceptsAChunkLongerThanTheChunkSize) {
  Bytes plain(5000);
  std::mt19937 rng(2);
  for (auto& b : plain) b = static_cast<uint8_t>(rng());
  EXPECT_EQ(Decode(Chunkzip(16, {Deflate(plain)})), plain);
}

TEST(Chunkzip, RejectsDamagedFilesWithoutWritingAnything) {
  Bytes good = Deflate(FromText("hello hello hello"));
  Bytes cut = good;
  cut.resize(cut.size() - 6);
  Bytes garbled = good;
  garbled[4] ^= 0xFF;
  // Bytes 16 to 19 hold the first chunk's big-endian length, so byte 19 is its low byte.
  Bytes overlong = Chunkzip(4096, {good});
  overlong[19] += 1;  // the length claims one byte more than the file has
  // Two stray bytes after the last chunk are half of a length field, reported as chunk 2.
  Bytes lengthCut = Chunkzip(4096, {good});
  lengthCut.insert(lengthCut.end(), {0, 0});
  Bytes headerCut = FromText("chunkzip1234");
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  } cases[] = {
      {"zlib stream cut short", Chunkzip(4096, {cut}), "does not end within its bytes"},
      {"invalid zlib data", Chunkzip(4096, {garbled}), "chunk 1 at offset 16"},
      {"length past the end", overlong, "remain"},
      {"length cut off", lengthCut, "chunk 2"},
      {"no chunk", Chunkzip(4096, {}), "no chunk"},
      {"header cut off", headerCut, "header"},
      {"huge length", [] {
         // A length of 0xFFFFFFFF at offset 16 followed by one byte must be refused for lack of
         // remaining bytes.
         Bytes f = FromText("chunkzip");
         f.resize(16, 0);
         f.insert(f.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x78});
         return f;
       }(), "remain"},
  };
  // Each failure raises an Error whose text starts with "Error" and names the case's detail, while
  // the target stays empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream source(c.file), target;
    try {
      ChunkzipDecodeTo(source, target);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Error", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(target.Size(), 0u);
  }
}

// Too short, a capital letter, or no tag at all: detection says no, and decoding returns false
// with the source back at 0 and nothing written.
TEST(Chunkzip, LeavesOtherDataAlone) {
  for (const Bytes& data : {FromText("chunkzi"), FromText("Chunkzip and more"), Bytes{0x10, 0xFB, 0, 0, 0}}) {
    MemoryStream source(data), target;
    source.Seek(1);
    EXPECT_FALSE(IsChunkzipStream(source));
    source.Seek(0);
    EXPECT_FALSE(ChunkzipDecodeTo(source, target));
    EXPECT_EQ(source.Position(), 0u);
    EXPECT_EQ(target.Size(), 0u);
  }
}

TEST(ChunkzipFile, IsReplacedOnlyWhenWhollyUnpacked) {
  test::TempDir dir;
  const std::string good = dir / "good.bin", bad = dir / "bad.bin", plain = dir / "plain.bin";
  test::WriteFile(good, Chunkzip(8, {Deflate(FromText("abc")), Deflate(FromText("def"))}));
  // The second chunk is not a whole zlib stream, so unpacking fails only after the first chunk has
  // been read.
  Bytes broken = Chunkzip(8, {Deflate(FromText("abc")), Bytes{0x78, 0x9C, 0x01}});
  test::WriteFile(bad, broken);
  test::WriteFile(plain, FromText("plain text"));

  EXPECT_TRUE(IsChunkzipFile(good));
  EXPECT_FALSE(IsChunkzipFile(plain));
  EXPECT_FALSE(IsChunkzipFile(dir / "missing.bin"));
  // The file is rewritten in place. The failed one keeps its exact bytes, a plain one is left
  // alone, and a missing one raises nothing and is not created.
  DecompressChunkzipFile(good);
  EXPECT_EQ(test::ReadText(good), "abcdef");
  EXPECT_THROW(DecompressChunkzipFile(bad), Error);
  EXPECT_EQ(test::ReadBytes(bad), broken);
  DecompressChunkzipFile(plain);
  EXPECT_EQ(test::ReadText(plain), "plain text");
  DecompressChunkzipFile(dir / "missing.bin");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.bin"));
  // Nothing is left beside the files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);
}

}  // namespace
}  // namespace kovra
