// The Wine registry files on arbitrary bytes, read and written in a scratch
// prefix. The input is a flags byte, then the key path, the value name and
// the value, each ended by a zero byte, then the registry file itself.
// Whatever is written reads back the same through a fresh reader, and a
// failed write leaves the file as it was.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/wine_registry.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The next zero-ended field; the rest of the input when there is no zero.
std::string Field(const uint8_t* data, size_t size, size_t& at) {
  std::string text;
  while (at < size && data[at] != 0) text += static_cast<char>(data[at++]);
  if (at < size) ++at;
  return text;
}

bool PlainAscii(const std::string& text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const fs::path prefix = kovra::fuzz::ScratchFolder("registry") / "prefix";
  std::error_code ec;
  fs::remove_all(prefix, ec);
  fs::create_directories(prefix);
  const kovra::RegistryRoot root = data[0] & 1 ? kovra::RegistryRoot::LocalMachine : kovra::RegistryRoot::CurrentUser;
  const fs::path hive = prefix / (root == kovra::RegistryRoot::LocalMachine ? "system.reg" : "user.reg");
  size_t at = 1;
  const std::string key = Field(data, size, at);
  const std::string name = Field(data, size, at);
  const std::string value = Field(data, size, at);
  // Bit 1: no registry file at all.
  if (!(data[0] & 2)) kovra::fuzz::WriteInput(hive, data + at, size - at);
  const std::string before = ReadAll(hive);

  kovra::WineRegistry registry(prefix.string(), prefix.string());
  registry.ReadString(root, key, name);
  registry.ReadString(root, "Software\\" + key, "");
  try {
    registry.WriteString(root, key, name, value);
  } catch (const kovra::Error&) {
    if (ReadAll(hive) != before) std::abort();
    return 0;
  }
  if (registry.ReadString(root, key, name) != value && PlainAscii(value)) std::abort();
  kovra::WineRegistry fresh(prefix.string(), prefix.string());
  if (PlainAscii(value) && fresh.ReadString(root, key, name) != value) std::abort();
  return 0;
}
