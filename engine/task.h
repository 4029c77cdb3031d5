#pragma once
// The records a script leaves for the game file-system engine: one TTask per
// file operation and one TBigMount per loose archive.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/found_bytes.h"
#include "platform/stream.h"

namespace kovra {

enum TTaskOperation : uint8_t {
  opReplace = 0,
  opAdd = 1,
  opAddOrReplace = 2,
  opExtract = 3,
  opDelete = 4,
  opVoid = 10,  // dropped; every later step skips it
};

enum TFshMode : uint8_t {
  fshOff = 0,
  fshRetrieveOnly = 1,
  fshRetrieveAndRandom = 2,
  fshRandomOnly = 3,
  fshGroupRandomOnly = 4,
  fshGroupRetrieveAndRandom = 5,
};

// Hash texts longer than this are cut when stored in a task.
inline constexpr size_t kFshHashLength = 15;

struct TTask {
  uint8_t operation = opVoid;
  // Replace/add: placeholders decoded. Extract/delete: as typed, may hold
  // "*" and "?".
  std::string bigName;
  std::string fileName;  // source file, output name (extract; "" = entry name), "" (delete)
  std::string fileDir;   // ends with a path delimiter; "" for delete
  uint8_t compress = 0;
  uint8_t fshMode = fshOff;
  std::string fshHash;   // at most kFshHashLength characters
  int32_t bigNumber = -1;
  std::string bigId;     // loose archive id; "" = the game file system
  // Extraction: a RefPack-packed entry is written unpacked; the entry
  // name's folders are made as folders (else "/" is written "[slash]").
  bool decompress = false;
  bool createPaths = false;
  // Where the script recorded the task ("s.txt, line 3"), named by every
  // warning about it; "" for none.
  std::string place;
  // Set by the engine for a replacement whose data equals the entry's
  // bytes: it is done without writing anything.
  bool sameBytes = false;
  // Stored bytes instead of a source file (an entry given back as it was
  // stored): where they lie, read as they are written and checked against
  // their CRC-32; shared by copies.
  std::shared_ptr<const FoundBytes> storedBytes;
  // The file's contents once the engine loaded them. Owned by the task that
  // loaded them: copying a task copies the record, never its data, so a
  // stream has exactly one owner.
  std::unique_ptr<Stream> data;

  TTask() = default;
  TTask(const TTask& other) { *this = other; }
  TTask& operator=(const TTask& other) {
    if (this != &other) {
      operation = other.operation;
      bigName = other.bigName;
      fileName = other.fileName;
      fileDir = other.fileDir;
      compress = other.compress;
      fshMode = other.fshMode;
      fshHash = other.fshHash;
      bigNumber = other.bigNumber;
      bigId = other.bigId;
      decompress = other.decompress;
      createPaths = other.createPaths;
      place = other.place;
      sameBytes = other.sameBytes;
      storedBytes = other.storedBytes;
      data.reset();
    }
    return *this;
  }
  TTask(TTask&&) = default;
  TTask& operator=(TTask&&) = default;
};
using TTaskArray = std::vector<TTask>;

// " (s.txt, line 3)": where the task was recorded, for its warnings; "" for none.
inline std::string TaskPlace(const TTask& task) { return task.place.empty() ? std::string() : " (" + task.place + ")"; }
// One task list per archive slot.
using TBigTask = std::vector<TTaskArray>;

struct TBigMount {
  std::string fileName;  // full path of the archive
  std::string bigId;
  uint8_t create = 0;    // 1: the engine creates the archive
};
using TBigMountArray = std::vector<TBigMount>;

}  // namespace kovra
