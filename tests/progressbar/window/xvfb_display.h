#pragma once
// A private X server (Xvfb) for the window tests, started on a free display
// number and stopped with the object.
#include <string>
#include <sys/types.h>

namespace kovra::test {

class XvfbDisplay {
 public:
  // Starts Xvfb with one screen of the given size. Never raises: when the
  // server cannot start, Available() is false and Reason() says why.
  XvfbDisplay(int width, int height);
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool Available() const { return !name_.empty(); }
  const std::string& Reason() const { return reason_; }
  // The display's name, such as ":7".
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string reason_;
};

}  // namespace kovra::test
