// The configuration document on arbitrary bytes: reading never raises, and
// whatever games it defines can be looked up. registry{} values read an
// empty scratch prefix.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "events/eventer.h"
#include "platform/wine_registry.h"
#include "scratch_folder.h"
#include "script/scnparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string prefix = kovra::fuzz::ScratchFolder("config").string();
  kovra::TEventer eventer;
  size_t said = 0;
  eventer.OnEvent = [&](const void*, kovra::TMessageKind, const std::string& text) { said += text.size(); };
  kovra::scnparser parser;
  parser.eventer = &eventer;
  parser.registry = kovra::WineRegistry(prefix, prefix);
  parser.ReadConfiguration(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const kovra::TGame& game : parser.games) {
    parser.gameType = game.codename;
    if (parser.CurrentGame().codename != game.codename) std::abort();
  }
  // A second document merges into the first.
  parser.ReadConfiguration(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
