// RefPack's file and stream functions: in-place rewrites that never lose the
// original, and decoding from inside a larger stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/refpack.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "tests/support/temp_dir.h"

namespace kovra {
namespace {

using Bytes = std::vector<uint8_t>;

// Lines cycle through 37 numbers, so the text repeats often and packs well.
Bytes Text(size_t n) {
  std::string text;
  for (int k = 0; text.size() < n; ++k) text += "line " + std::to_string(k % 37) + " of the data\n";
  text.resize(n);
  return Bytes(text.begin(), text.end());
}

// The seed is fixed, so every call gives the same bytes and a shorter result is a prefix of a
// longer one.
Bytes Noise(size_t n) {
  std::mt19937 rng(5);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Counting the entries shows that no temporary or backup file is left beside the one that was
// rewritten.
size_t FilesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// The signature decides what happens: packing a packed file and unpacking a plain one both leave
// the bytes as they are, and the packed file equals the in-memory encoder's output.
TEST(RefPackFile, CompressesAndDecompressesInPlace) {
  test::TempDir dir;
  const std::string path = dir / "data.bin";
  const Bytes plain = Text(50000);
  test::WriteFile(path, plain);
  EXPECT_FALSE(IsRefPackFile(path));

  CompressFile(path);
  const Bytes packed = test::ReadBytes(path);
  EXPECT_EQ(packed, RefPackEncode(plain));
  EXPECT_TRUE(IsRefPackFile(path));

  CompressFile(path);  // never packed twice
  EXPECT_EQ(test::ReadBytes(path), packed);

  DecompressFile(path);
  EXPECT_EQ(test::ReadBytes(path), plain);
  DecompressFile(path);  // not packed: left alone
  EXPECT_EQ(test::ReadBytes(path), plain);
  EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

// Each failure throws before the file is replaced: a truncated stream, kRefPackMaxInput bytes (the
// first size the encoder refuses), and a file another stream holds open with writes denied.
TEST(RefPackFile, LeavesFilesAloneOnError) {
  test::TempDir dir;
  Bytes corrupt = RefPackEncode(Text(2000));
  corrupt.resize(corrupt.size() / 2);
  const std::string corruptPath = dir / "corrupt.bin", largePath = dir / "large.bin";
  test::WriteFile(corruptPath, corrupt);
  EXPECT_THROW(DecompressFile(corruptPath), Error);
  EXPECT_EQ(test::ReadBytes(corruptPath), corrupt);

  test::WriteFile(largePath, Bytes(kRefPackMaxInput, 'x'));
  EXPECT_THROW(CompressFile(largePath), Error);
  EXPECT_EQ(std::filesystem::file_size(largePath), kRefPackMaxInput);
  EXPECT_EQ(test::ReadBytes(largePath)[0], 'x');

  // A file held by another writer is refused.
  const std::string heldPath = dir / "held.bin";
  test::WriteFile(heldPath, Text(100));
  {
    FileStream holder(heldPath, OpenMode::ReadWrite, Share::DenyWrite);
    EXPECT_THROW(CompressFile(heldPath), Error);
  }
  EXPECT_EQ(test::ReadBytes(heldPath), Text(100));
  // Only the three files written are there, with nothing left from the failed rewrites.
  EXPECT_EQ(FilesIn(dir.Path()), 3u);
}

TEST(RefPackFile, IgnoresMissingAndShortFiles) {
  test::TempDir dir;
  EXPECT_FALSE(IsRefPackFile(dir / "missing"));
  // A missing path is neither packed nor created.
  DecompressFile(dir / "missing");
  CompressFile(dir / "missing");
  EXPECT_EQ(FilesIn(dir.Path()), 0u);
  test::WriteFile(dir / "one", Bytes{0x10});
  EXPECT_FALSE(IsRefPackFile(dir / "one"));
  // The single byte 0x10 starts like the signature but is too short to be packed, so it is packed.
  // The result is a header with size 1, then 0xFD (the end command 0xFC plus one literal), then
  // the byte.
  CompressFile(dir / "one");
  EXPECT_EQ(test::ReadBytes(dir / "one"), (Bytes{0x10, 0xFB, 0, 0, 1, 0xFD, 0x10}));
}

// The stream functions code the whole stream whatever its position. Compressing leaves the
// position at the end and decompressing leaves it at 0, while a stream that is not packed throws
// and keeps its bytes.
TEST(RefPackStream, CodesMemoryAndFileStreamsWhole) {
  const Bytes plain = Text(10000);
  MemoryStream memory(plain);
  memory.Seek(123);
  CompressStream(memory);
  EXPECT_EQ(memory.Bytes(), RefPackEncode(plain));
  EXPECT_EQ(memory.Position(), memory.Size());
  EXPECT_TRUE((memory.Seek(0), IsRefPackStream(memory)));
  memory.Seek(7);
  DecompressStream(memory);
  EXPECT_EQ(memory.Bytes(), plain);
  EXPECT_EQ(memory.Position(), 0u);

  test::TempDir dir;
  test::WriteFile(dir / "f", plain);
  {
    FileStream file(dir / "f", OpenMode::ReadWrite);
    CompressStream(file);
    EXPECT_EQ(file.Position(), file.Size());
  }
  EXPECT_EQ(test::ReadBytes(dir / "f"), RefPackEncode(plain));
  {
    FileStream file(dir / "f", OpenMode::ReadWrite);
    DecompressStream(file);
    EXPECT_EQ(file.Position(), 0u);
  }
  EXPECT_EQ(test::ReadBytes(dir / "f"), plain);

  MemoryStream notPacked(plain);
  EXPECT_THROW(DecompressStream(notPacked), Error);
  EXPECT_EQ(notPacked.Bytes(), plain);
}

// DecompressStreamTo reads from the source's current position and leaves the target at position 0
// with the source back where it was. IsRefPackStream also looks without moving the position.
TEST(RefPackStream, DecodesFromInsideALargerStream) {
  // Poorly compressible data packs larger than it unpacks; the bytes after
  // it must not confuse the decoder either way.
  for (const Bytes& plain : {Text(30000), Noise(30000), Bytes{}}) {
    SCOPED_TRACE(plain.size());
    Bytes whole = Noise(100);
    const Bytes packed = RefPackEncode(plain);
    whole.insert(whole.end(), packed.begin(), packed.end());
    const Bytes after = Noise(50000);
    whole.insert(whole.end(), after.begin(), after.end());

    MemoryStream source(whole), target;
    source.Seek(100);
    EXPECT_TRUE(IsRefPackStream(source));
    EXPECT_EQ(source.Position(), 100u);
    ASSERT_TRUE(DecompressStreamTo(source, target));
    EXPECT_EQ(target.Bytes(), plain);
    EXPECT_EQ(target.Position(), 0u);
    EXPECT_EQ(source.Position(), 100u);

    // The stream at the very end of its source.
    MemoryStream tail(packed), tailTarget;
    // Nothing follows the packed bytes here, so the decoder has to stop exactly at the source's
    // end.
    ASSERT_TRUE(DecompressStreamTo(tail, tailTarget));
    EXPECT_EQ(tailTarget.Bytes(), plain);
  }
}

// A source that is not packed gives false and a damaged one throws. Either way the source keeps
// its position and the target stays empty.
TEST(RefPackStream, DecompressStreamToLeavesOtherDataAndKeepsPositionOnError) {
  MemoryStream plain(Text(500)), target;
  plain.Seek(10);
  EXPECT_FALSE(DecompressStreamTo(plain, target));
  EXPECT_EQ(plain.Position(), 10u);
  EXPECT_EQ(target.Size(), 0u);

  Bytes cut = RefPackEncode(Text(5000));
  cut.resize(cut.size() - 10);
  Bytes whole = Noise(3);
  whole.insert(whole.end(), cut.begin(), cut.end());
  MemoryStream corrupt(whole);
  corrupt.Seek(3);
  EXPECT_THROW(DecompressStreamTo(corrupt, target), Error);
  EXPECT_EQ(corrupt.Position(), 3u);
  EXPECT_EQ(target.Size(), 0u);

  MemoryStream shortHeader(Bytes{0x10, 0xFB, 0});
  EXPECT_THROW(DecompressStreamTo(shortHeader, target), Error);
  EXPECT_EQ(shortHeader.Position(), 0u);
}

}  // namespace
}  // namespace kovra
