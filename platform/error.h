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

}  // namespace kovra
