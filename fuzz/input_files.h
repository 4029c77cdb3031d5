#pragma once
// Several named files cut from one fuzz input, for targets that read a whole
// folder. The input is a run of pieces, each:
//   name length (1 byte), name, content length (2 bytes, little-endian), content
// A length past the end takes what is left. Names are kept to plain file
// names (letters, digits, ".", "_", "-", "~"; not starting with "."), or
// one or two of them after "~kovra-history/" (a history record and its
// files, "~kovra-history/3.new/entries"), so a piece can never land outside
// the folder; a piece with any other name is dropped.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace kovra::fuzz {

struct InputFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

inline bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == '~';
    if (!plain) return false;
  }
  return true;
}

inline bool IsInputName(const std::string& name) {
  const std::string history = "~kovra-history/";
  if (name.rfind(history, 0) != 0) return IsPlainFileName(name);
  const std::string rest = name.substr(history.size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return IsPlainFileName(rest);
  return IsPlainFileName(rest.substr(0, slash)) && IsPlainFileName(rest.substr(slash + 1));
}

inline std::vector<InputFile> CutInput(const uint8_t* data, size_t size) {
  std::vector<InputFile> files;
  size_t at = 0;
  while (at < size) {
    const size_t nameLength = data[at++];
    if (nameLength > size - at) break;
    std::string name(reinterpret_cast<const char*>(data + at), nameLength);
    at += nameLength;
    size_t length = 0;
    if (size - at >= 2) {
      length = data[at] | size_t{data[at + 1]} << 8;
      at += 2;
    } else {
      at = size;
    }
    length = std::min(length, size - at);
    if (IsInputName(name)) files.push_back({name, std::vector<uint8_t>(data + at, data + at + length)});
    at += length;
  }
  return files;
}

// Empties `folder` (made when missing) and writes the pieces into it; a
// later piece of the same name replaces an earlier one.
inline void FillFolder(const std::filesystem::path& folder, const std::vector<InputFile>& files) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  for (const InputFile& file : files) {
    const std::filesystem::path path = folder / file.name;
    std::filesystem::create_directories(path.parent_path(), ec);
    WriteInput(path, file.bytes.data(), file.bytes.size());
  }
}

// The names and contents of the regular files directly in `folder`.
inline std::vector<InputFile> ReadFolder(const std::filesystem::path& folder) {
  std::vector<InputFile> files;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    InputFile file{item.path().filename().string(), {}};
    if (item.is_regular_file()) {
      std::ifstream in(item.path(), std::ios::binary);
      file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(), [](const InputFile& a, const InputFile& b) { return a.name < b.name; });
  return files;
}

}  // namespace kovra::fuzz
