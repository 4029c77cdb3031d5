#include "driver/startup.h"

#include "driver/program.h"

namespace kovra {

void SetUpInterpreter(Program&) {}
void ReleaseInterpreter(Program&) {}
void ShowInfo(Program&) {}
std::optional<int> RunScriptBranch(Program&) { return std::nullopt; }

}  // namespace kovra
