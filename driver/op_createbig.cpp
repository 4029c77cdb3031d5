// "-createbig <bigfile> [<file>]": creates an archive, optionally with files.
#include <memory>
#include <string>
#include <vector>

#include "archive/big_archive.h"
#include "driver/big_operation_support.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"

namespace kovra {

OperationOutcome RunCreateBig(Program& program) {
  std::string archive = program.Path(2);
  std::string files = program.Cmd.Has(3) ? program.Path(3) : std::string();

  TfifaBIG big(archive, "fifa10");
  try {
    big.CreateNew();
  } catch (const Error& e) {
    program.Fatal(e.what());
    return OperationOutcome::Stop;
  }
  RunThenClose(program, big, [&] {
    big.WriteDirectory(true);
    if (files.empty()) return;
    // Until the file-system engine takes this over, the named files ("*" and
    // "?" allowed) are added directly, each under its own name, uncompressed.
    std::string folder = ExtractFilePath(files);
    std::vector<std::unique_ptr<FileStream>> streams;
    std::vector<TBigAddition> additions;
    for (const std::string& name : ListFiles(folder, ExtractFileName(files), MaskSyntax::WildcardsOnly)) {
      streams.push_back(std::make_unique<FileStream>(folder + name, OpenMode::Read, Share::DenyWrite));
      additions.push_back({EncodeName(name), streams.back().get()});
    }
    if (additions.empty()) {
      program.Warning("File not found: " + files);
      return;
    }
    big.ApplyChanges({}, {}, additions);
  });
  return OperationOutcome::Continue;
}

}  // namespace kovra
