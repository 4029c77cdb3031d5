#include <exception>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  try {
    kovra::Program program(std::vector<std::string>(argv, argv + argc));
    // The program is still alive here, so its log gets the error as well.
    try {
      return program.Run();
    } catch (const std::exception& e) {
      program.ReportUncaughtError(e.what());
    } catch (...) {
      program.ReportUncaughtError("unknown failure");
    }
  } catch (const std::exception& e) {
    kovra::ConsoleError(std::string("Error: ") + e.what() + "\n");
  } catch (...) {
    kovra::ConsoleError("Error: unknown failure\n");
  }
  return 1;
}
