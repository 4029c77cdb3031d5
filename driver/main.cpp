/*
 * Runs the program on the full argument list. Any exception that escapes becomes one error line
 * and exit code 1.
 */
#include <exception>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  try {
    kovra::Program program(std::vector<std::string>(argv, argv + argc));
    return program.Run();
  } catch (const std::exception& e) {
    kovra::ConsoleError(std::string("Error: ") + e.what() + "\n");
  } catch (...) {
    kovra::ConsoleError("Error: unknown failure\n");
  }
  return 1;
}
