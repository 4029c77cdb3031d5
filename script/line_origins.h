#pragma once
// Where each line of a running list came from, so that a message can send
// the user to the file and line to look at: includes insert lines from other
// files, so a position in the list is a line of no file in particular.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace kovra {

// The source of lines that the driver wrote itself, which come from no file.
inline constexpr const char* kGeneratedLines = "the lines of the command-line operation";

class LineOrigins {
 public:
  // `count` lines of `source`, numbered from 1.
  LineOrigins(const std::string& source, size_t count);
  // `count` lines of `source` inserted at position `at`.
  void Inserted(size_t at, size_t count, const std::string& source);

  struct Origin {
    const std::string& source;
    size_t line;  // from 1
  };
  Origin At(size_t position) const;
  // "line 12 of C:\mods\run.txt"
  std::string Describe(size_t position) const;

 private:
  struct Entry {
    size_t source;
    size_t line;
  };
  size_t SourceIndex(const std::string& source);

  std::vector<std::string> sources_;
  std::unordered_map<std::string, size_t> indexes_;
  std::vector<Entry> origins_;
};

}  // namespace kovra
