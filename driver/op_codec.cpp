// "-compress <filename>" and "-decompress <filename>": convert files in place.
// The name may hold "*" and "?"; every matching file is converted in turn,
// and a file that fails is reported while the others are still converted.
#include "codec/chunkzip.h"
#include "codec/refpack.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"

namespace kovra {

namespace {

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& mask) {
  if (mask.empty()) return {};
  // A name without wildcards is taken as it is.
  if (!HasWildcards(mask)) {
    return FileExists(folder + mask) ? std::vector<std::string>{mask} : std::vector<std::string>{};
  }
  return ListFiles(folder, mask, MaskSyntax::WildcardsOnly);
}

// A mask over a folder of mixed files meets plain files as a matter of
// course: they are left as they are. A file named alone was meant to be
// packed, so no codec for it is an error.
void Decompress(Program& program, const std::string& path, const std::string& name, bool fromMask) {
  if (IsRefPackFile(path)) {
    DecompressFile(path);
  } else if (IsChunkzipFile(path)) {
    DecompressChunkzipFile(path);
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
  RunLocks locks(program, {folder}, RunAccess::Changing);
  const std::vector<std::string> names = MatchingFiles(folder, ExtractFileName(path));
  if (names.empty()) {
    program.Warning("File not found: " + path);
    program.Summary.Skip();
  }
  for (const std::string& name : names) {
    program.Note((compress ? "Compressing " : "Decompressing ") + name);
    try {
      if (compress) {
        CompressFile(folder + name);
      } else {
        Decompress(program, folder + name, name, HasWildcards(ExtractFileName(path)));
      }
    } catch (const Error& e) {
      // The file is left as it was; the next one is still converted.
      program.Fatal((compress ? "Error compressing " : "Error decompressing ") + name + ": " + e.what());
    }
  }
  return OperationOutcome::Continue;
}

}  // namespace kovra
