#pragma once
// One scratch folder per fuzzing process, removed at exit: in memory where
// possible, since archive and index rewrites flush to disk.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace kovra::fuzz {

inline const std::filesystem::path& ScratchFolder(const std::string& tag) {
  namespace fs = std::filesystem;
  struct Folder {
    fs::path path;
    explicit Folder(const std::string& t)
        : path((fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
               ("kovra-fuzz-" + t + "-" + std::to_string(::getpid()))) {
      fs::create_directories(path);
    }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Folder folder(tag);
  return folder.path;
}

inline void WriteInput(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace kovra::fuzz
