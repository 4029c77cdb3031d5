#pragma once
// The -preview option: a run that plans and prepares its work as the real
// run would, then says what each task would do and changes nothing. It takes
// the folders' locks for reading, writes nothing in them (no archive, index,
// journal or history) and keeps its prepared data in the scratch folder.
// Its summary counts what the run would do and skip, so its exit code is the
// one the run would end with.
#include "driver/engine_run.h"

namespace kovra {

class Program;

// The preview of RunEngine's steps: mount, plan and prepare, then the
// engine's report of the tasks, the index rebuilds and the unpacking. Raises
// as RunEngine does when the run would be abandoned.
void PreviewEngineRun(Program& program, const EngineSteps& steps);

// Said by an operation that writes outside the engine when a preview can
// show only part of its work: "The preview of <operation> lists only <what>".
void SayPreviewLimit(Program& program, const std::string& operation, const std::string& what);

}  // namespace kovra
