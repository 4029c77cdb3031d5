// "-compress <filename>" and "-decompress <filename>": convert files in place.
// The name may hold "*" and "?", and a folder (a path ending in a delimiter)
// stands for every file in it; every matching file is converted in turn,
// and a file that fails is reported while the others are still converted.
#include <algorithm>
#include <cstdint>

#include "codec/chunkzip.h"
#include "codec/refpack.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"
#include "transaction/own_files.h"

namespace kovra {

namespace {

int32_t Count32(size_t n) { return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX)); }

std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& mask) {
  if (mask.empty()) return {};
  // A name without wildcards is taken as it is.
  if (!HasWildcards(mask)) {
    return FileExists(folder + mask) ? std::vector<std::string>{mask} : std::vector<std::string>{};
  }
  std::vector<std::string> names = ListFiles(folder, mask, MaskSyntax::WildcardsOnly);
  std::erase_if(names, IsOwnBookkeeping);
  return names;
}

// A mask over a folder of mixed files meets plain files as a matter of
// course: they are left as they are. A file named alone was meant to be
// packed, so no codec for it is an error.
// A preview names the codec and converts nothing.
void Decompress(Program& program, const std::string& path, const std::string& name, bool fromMask, bool preview) {
  if (IsRefPackFile(path)) {
    if (preview) program.Eventer.Event(&program, mkDetail, "Would decompress (RefPack): " + name);
    else DecompressFile(path);
  } else if (IsChunkzipFile(path)) {
    if (preview) program.Eventer.Event(&program, mkDetail, "Would decompress (chunkzip): " + name);
    else DecompressChunkzipFile(path);
  } else if (fromMask) {
    program.Note(name + " is neither RefPack nor chunkzip; it is left as it is");
  } else {
    program.Fatal("Unknown codec: " + name);
  }
}

}  // namespace

OperationOutcome RunCompressOrDecompress(Program& program) {
  const bool compress = program.Cmd.Arg(1) == "-compress";
  const std::string path = program.Path(2);
  const std::string folder = ExtractFilePath(path);
  const bool preview = program.Cmd.Preview();
  RunLocks locks(program, {folder}, preview ? RunAccess::Reading : RunAccess::Changing);
  // A folder stands for every file in it.
  const std::string mask = IsFolderPath(path) ? "*" : ExtractFileName(path);
  const std::vector<std::string> names = MatchingFiles(folder, mask);
  if (names.empty()) {
    program.Warning("File not found: " + path);
    program.Summary.Skip();
  }
  program.Eventer.Event(&program, mkSection, compress ? "compress_files" : "decompress_files");
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    program.Eventer.Progress(Count32(i), Count32(names.size()), name);
    if (!preview) program.Note((compress ? "Compressing " : "Decompressing ") + name);
    try {
      if (compress && preview) {
        program.Eventer.Event(&program, mkDetail, "Would compress: " + name);
      } else if (compress) {
        CompressFile(folder + name);
      } else {
        Decompress(program, folder + name, name, HasWildcards(ExtractFileName(path)), preview);
      }
    } catch (const Error& e) {
      // The file is left as it was; the next one is still converted.
      program.Fatal((compress ? "Error compressing " : "Error decompressing ") + name + ": " + e.what());
    }
  }
  if (!names.empty()) program.Eventer.Progress(Count32(names.size()), Count32(names.size()));
  return OperationOutcome::Continue;
}

}  // namespace kovra
