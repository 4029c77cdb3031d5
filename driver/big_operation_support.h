#pragma once
// Steps shared by the operations that work on one archive directly.
#include <exception>
#include <type_traits>
#include <utility>

#include "archive/big_archive.h"
#include "driver/program.h"
#include "platform/error.h"
#include "platform/filesystem.h"

namespace kovra {

// Creates `folder` with its parents when it is missing, after the warning
// `missingText`. False after a fatal report: "Error creating " + folder +
// ": " + reason, or `failedText` when it still does not exist.
inline bool MakeMissingFolder(Program& program, const std::string& folder, const std::string& missingText,
                              const std::string& failedText) {
  if (DirectoryExists(folder)) return true;
  program.Warning(missingText);
  try {
    CreateDirectories(folder);
  } catch (const Error& e) {
    program.Fatal("Error creating " + folder + ": " + e.what());
    return false;
  }
  if (DirectoryExists(folder)) return true;
  program.Fatal(failedText);
  return false;
}

// Opens the archive; on an error reports it as mkFatal and returns false.
inline bool OpenForOperation(Program& program, TfifaBIG& big) {
  try {
    big.Open();
    return true;
  } catch (const Error& e) {
    program.Fatal(e.what());
    return false;
  }
}

// Runs `work` and closes the archive (packing it again if it came packed).
// When `work` fails, the archive is still closed; a second failure there is
// reported as a warning and the first error goes on.
template <typename Work>
auto RunThenClose(Program& program, TfifaBIG& big, Work&& work) -> decltype(work()) {
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      big.Close();
    } else {
      auto result = work();
      big.Close();
      return result;
    }
  } catch (...) {
    try {
      big.Close();
    } catch (const Error& e) {
      program.Warning(e.what());
    }
    throw;
  }
}

}  // namespace kovra
