#pragma once
// The one error type of the system. It carries the message text that callers
// turn into events; errors of the file layer pass through unchanged.
#include <stdexcept>
#include <string>

namespace kovra {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A file that another process holds, so that it cannot be opened as asked
// or replaced (the sharing modes of platform/file_stream.h). A run that meets
// one ends: waiting or retrying is the user's call.
class FileHeldError : public Error {
 public:
  using Error::Error;
};

}  // namespace kovra
