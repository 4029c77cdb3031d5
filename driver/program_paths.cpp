#include "driver/program.h"

namespace kovra {

std::string Program::Path(int n) { return Cmd.Arg(n); }

std::string Program::DirPath(int n) {
  std::string path = Cmd.Arg(n);
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path;
}

}  // namespace kovra
