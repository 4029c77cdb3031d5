#pragma once
// Steps shared by the operations that work on one archive directly.
#include <exception>
#include <type_traits>
#include <utility>

#include "archive/big_archive.h"
#include "driver/program.h"
#include "platform/error.h"

namespace kovra {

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
