#pragma once
// The records the configuration document fills: one supported game and its
// FAT exception rules.
#include <cstdint>
#include <string>
#include <vector>

namespace kovra {

struct TFatException {
  std::string match;         // file-name pattern as written; keyed by its lower-cased form
  int32_t size = 0;          // size to put into the FAT entry; 0 = no change
  uint8_t compression = 3;   // 1 "on", 0 "off", 3 "nochange"
  bool actualsize = false;
};
using TFatExceptionTable = std::vector<TFatException>;

struct TGame {
  std::string title;  // empty: no such game
  std::string codename;
  std::string rootdir;
  TFatExceptionTable fatexceptions;
  std::string fatFilename;
};
using TGameArray = std::vector<TGame>;

}  // namespace kovra
