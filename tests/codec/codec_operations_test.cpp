// "-compress" and "-decompress" run through the real program.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec/refpack.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

using Bytes = std::vector<uint8_t>;
using test::ReadBytes;
using test::RunKovra;
using test::WriteFile;

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Builds a one-chunk chunkzip file: the tag, a zero 32-bit field, a chunk size of 0x1000, then a
// length whose three high bytes are zero. So the packed text must stay under 256 bytes, as the
// short texts here do.
Bytes ChunkzipOf(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  Bytes packed(size);
  compress(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
  packed.resize(size);
  Bytes out = FromText("chunkzip");
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, static_cast<uint8_t>(size)});
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

class CodecOperations : public ::testing::Test {
 protected:
  // Runs the program inside the fixture's directory, with WINEPREFIX set to the fixture's second,
  // empty temporary directory.
  test::ProgramResult Run(const std::vector<std::string>& args) {
    return RunKovra(dir.Path(), args, {"WINEPREFIX=" + prefix.Path()});
  }
  test::TempDir dir, prefix;
};

TEST_F(CodecOperations, DecompressPicksTheCodecByTheFirstBytes) {
  const std::string text = "some text, some text, some more text";
  WriteFile(dir / "a.dat", RefPackEncode(FromText(text)));
  WriteFile(dir / "b.dat", ChunkzipOf(text));
  WriteFile(dir / "c.dat", text);
  WriteFile(dir / "d.txt", RefPackEncode(FromText(text)));

  // The mask matches a.dat, b.dat and c.dat but not d.txt. Each match is unpacked by whichever
  // codec its first bytes show.
  auto result = Run({"-decompress", "*.dat"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;  // a plain file among others is left as it is
  EXPECT_EQ(ReadBytes(dir / "a.dat"), FromText(text));
  EXPECT_EQ(ReadBytes(dir / "b.dat"), FromText(text));
  EXPECT_EQ(ReadBytes(dir / "c.dat"), FromText(text));
  EXPECT_EQ(ReadBytes(dir / "d.txt"), RefPackEncode(FromText(text)));  // outside the mask
  for (const char* line : {"Decompressing a.dat", "Decompressing b.dat",
                           "(c.dat is neither RefPack nor chunkzip; it is left as it is)"}) {
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
  }
  // The run ends with a count of fatal errors, zero here even though c.dat was not unpacked.
  EXPECT_NE(result.out.find("FATAL ERRORS: 0"), std::string::npos) << result.out;

  // Named alone, a file was meant to be packed: no codec for it is an error.
  result = Run({"-decompress", "c.dat"});
  EXPECT_EQ(result.exitCode, 1);
  // KOVRA_LINE_END is the platform's line ending, so the whole line, indent included, must match.
  EXPECT_NE(result.out.find("     FATAL Unknown codec: c.dat" KOVRA_LINE_END), std::string::npos) << result.out;
  EXPECT_EQ(ReadBytes(dir / "c.dat"), FromText(text));
}

TEST_F(CodecOperations, CompressPacksEachMatchingFileOnce) {
  const std::string text(3000, 'z');
  WriteFile(dir / "one.bin", text);
  WriteFile(dir / "two.bin", RefPackEncode(FromText("already")));
  std::filesystem::create_directory(dir / "sub");
  WriteFile(dir / "sub/three.bin", text);

  // With an absolute mask, one.bin is packed and two.bin, already RefPack, is not packed again.
  // sub/three.bin is not reached, because the mask does not descend into subdirectories.
  auto result = Run({"-compress", dir.Path() + "/*.bin"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(ReadBytes(dir / "one.bin"), RefPackEncode(FromText(text)));
  EXPECT_EQ(ReadBytes(dir / "two.bin"), RefPackEncode(FromText("already")));
  EXPECT_EQ(ReadBytes(dir / "sub/three.bin"), FromText(text));
  EXPECT_NE(result.out.find("Compressing one.bin"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("FATAL ERRORS: 0"), std::string::npos) << result.out;

  // A name without wildcards names one file.
  result = Run({"-compress", "sub/three.bin"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "sub/three.bin"), RefPackEncode(FromText(text)));
}

// "*" and "?" only: the "[1]" below names those characters, not a set.
TEST_F(CodecOperations, BracketsInTheNameAreOrdinaryCharacters) {
  const std::string text(3000, 'z');
  WriteFile(dir / "a1x.bin", text);
  WriteFile(dir / "a[1]x.bin", text);
  // Only a[1]x.bin matches; a1x.bin, which a bracket set would match, stays plain.
  auto result = Run({"-compress", "a[1]*.bin"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(ReadBytes(dir / "a[1]x.bin"), RefPackEncode(FromText(text)));
  EXPECT_EQ(ReadBytes(dir / "a1x.bin"), FromText(text));
}

TEST_F(CodecOperations, AFileThatFailsIsReportedAndKeptWhileTheOthersProceed) {
  // Cutting two bytes off the end of a RefPack stream makes it fail to unpack.
  Bytes corrupt = RefPackEncode(FromText(std::string(500, 'q') + "tail"));
  corrupt.resize(corrupt.size() - 2);
  WriteFile(dir / "1-corrupt.pak", corrupt);
  WriteFile(dir / "2-good.pak", RefPackEncode(FromText("good")));
  WriteFile(dir / "big.raw", Bytes(kRefPackMaxInput, 1));

  // The corrupt file keeps its bytes and is named in the output, yet 2-good.pak is still unpacked;
  // the one failure makes the exit code 1.
  auto result = Run({"-decompress", "*.pak"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(ReadBytes(dir / "1-corrupt.pak"), corrupt);
  EXPECT_EQ(ReadBytes(dir / "2-good.pak"), FromText("good"));
  EXPECT_NE(result.out.find("Error decompressing 1-corrupt.pak: Corrupt RefPack stream"), std::string::npos)
      << result.out;

  // A file of exactly kRefPackMaxInput bytes is refused by the compressor. Its unchanged size and
  // first byte show it was left untouched.
  result = Run({"-compress", "big.raw"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("Error compressing big.raw"), std::string::npos) << result.out;
  EXPECT_EQ(std::filesystem::file_size(dir / "big.raw"), kRefPackMaxInput);
  EXPECT_EQ(ReadBytes(dir / "big.raw")[0], 1);
}

}  // namespace
}  // namespace kovra
