#pragma once
// Game folders for the engine tests, built with the project's own writers:
// archives through TfifaBIG, a FAT whose records come from the archives
// (as a consistent game install has them), FSH images with a hash block;
// and the checks that a folder's indexes match its archives.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "archive/big_archive.h"
#include "codec/fsh_file.h"
#include "engine/qvs.h"
#include "index/bh_path.h"
#include "index/fat_file.h"
#include "platform/byte_order.h"
#include "platform/filesystem.h"
#include "platform/memory_stream.h"
#include "support/temp_dir.h"
#include "../archive/big_test_support.h"

namespace kovra::test {

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

inline std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

inline std::string ZdataName(size_t slot) {
  return std::string("zdata_") + static_cast<char>('0' + slot / 10) + static_cast<char>('0' + slot % 10) + ".big";
}

// An FSH image with one hash block whose text is "img,<hash>", with room
// for a longer hash after it.
inline std::vector<uint8_t> FshImage(const std::string& hash, uint8_t filler = 0x5A) {
  std::vector<uint8_t> out = {'S', 'H', 'P', 'I', 0, 0, 0, 0, 1, 0, 0, 0, 'G', '2', '6', '4',
                              'e', 'n', 't', '0', 24, 0, 0, 0};
  // Block: type 0x6F, no next block; then the text length and the text.
  const std::string text = "img," + hash;
  out.insert(out.end(), {0x6F, 0, 0, 0});
  uint8_t length[4];
  StoreLE32(length, static_cast<uint32_t>(text.size() + 1));
  out.insert(out.end(), length, length + 4);
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), 24, 0);
  out.insert(out.end(), 200, filler);  // compressible body
  StoreLE32(out.data() + 4, static_cast<uint32_t>(out.size()));
  return out;
}

// The first hash text of an image (packed or not); "" when it has none.
inline std::string FshHashOf(const std::vector<uint8_t>& image) {
  MemoryStream stream(image);
  TFshFile fsh;
  fsh.Load(stream);
  return fsh.Hashes.empty() ? std::string() : fsh.Hashes.front();
}

// A current-generation game folder: "fifa.fat" with the 100 usual archive
// names and one archive per entry of `archives`.
inline void MakeGameFolder(const std::string& dir, const std::map<size_t, Files>& archives,
                           const std::string& gameCode = "fifa10") {
  TfifaFAT fat(dir + "/fifa.fat", gameCode);
  fat.CreateEmpty();
  for (const auto& [slot, files] : archives) {
    const std::string path = dir + "/" + ZdataName(slot);
    MakeArchive(path, files);
    TfifaBIG big(path, gameCode);
    big.Open();
    for (int32_t j = 0; j < big.Count(); ++j) {
      TFatEntry entry;
      big.GetFatEntry(j, entry);
      fat.AddEntry(static_cast<uint8_t>(slot), entry);
    }
  }
  fat.Save();
}

// Entry name -> data, read with the archive class.
inline std::map<std::string, std::vector<uint8_t>> ArchiveContents(const std::string& path) {
  TfifaBIG big(path, "fifa10");
  big.Open();
  std::map<std::string, std::vector<uint8_t>> out;
  for (int32_t j = 0; j < big.Count(); ++j) out[big.Entries[static_cast<size_t>(j)].Name] = big.ReadEntry(j);
  return out;
}

// The FAT lists exactly the archives' entries (hash, index, unpacked size,
// archive number, compressed flag, in archive and directory order), and
// every archive has a .bh beside it that matches its directory.
inline void ExpectIndexesMatch(const std::string& dir, bool withBh = true, const std::string& gameCode = "fifa10") {
  TfifaFAT fat(dir + "/fifa.fat", gameCode);
  fat.Load();
  size_t record = 0;
  for (size_t slot = 0; slot < fat.BigNames.size(); ++slot) {
    const std::string path = dir + "/" + fat.BigNames[slot];
    if (!FileExists(path)) continue;
    TfifaBIG big(path, gameCode);
    big.Open();
    for (int32_t j = 0; j < big.Count(); ++j, ++record) {
      TFatEntry expected;
      big.GetFatEntry(j, expected);
      ASSERT_LT(record, fat.Entries.size()) << "no FAT record for " << big.Entries[static_cast<size_t>(j)].Name;
      const TFatEntry& got = fat.Entries[record];
      EXPECT_EQ(got.hash, expected.hash) << big.Entries[static_cast<size_t>(j)].Name;
      EXPECT_EQ(got.index, expected.index);
      EXPECT_EQ(got.size, expected.size) << big.Entries[static_cast<size_t>(j)].Name;
      EXPECT_EQ(got.compressed, expected.compressed) << big.Entries[static_cast<size_t>(j)].Name;
      EXPECT_EQ(got.bigNumber, slot);
    }
    if (!withBh) continue;
    const std::vector<uint8_t> bh = ReadBytes(dir + "/" + BhFileNameFor(fat.BigNames[slot]));
    ASSERT_EQ(bh.size(), 16 + 8 * big.Entries.size()) << fat.BigNames[slot];
    EXPECT_EQ(std::string(bh.begin(), bh.begin() + 4), "BINF");
    for (size_t j = 0; j < big.Entries.size(); ++j) {
      EXPECT_EQ(LoadBE32(&bh[16 + 8 * j]), big.Entries[j].Offset);
      EXPECT_EQ(LoadBE32(&bh[20 + 8 * j]), big.Entries[j].Size);
    }
  }
  EXPECT_EQ(record, fat.Entries.size()) << "the FAT has records for entries no archive holds";
}

// A task as the script commands record it.
inline TTask Task(uint8_t operation, const std::string& bigName, const std::string& fileDir = "",
                  const std::string& fileName = "") {
  TTask task;
  task.operation = operation;
  task.bigName = bigName;
  task.fileDir = fileDir;
  task.fileName = fileName;
  return task;
}

}  // namespace kovra::test
