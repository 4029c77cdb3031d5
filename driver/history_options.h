#pragma once
// What a run keeps in the history of the folders it changes
// (transaction/run_history.h): the limits, and how the run is named there.
#include <string>

#include "transaction/run_history.h"

namespace kovra {

class Program;

// <history><runs> and <history><megabytes> of the configuration, else the
// last 10 runs and 2048 MB. Runs 0 keeps no history. Raises Error for a
// value that is not a whole number from 0 up.
HistoryLimits HistoryLimitsOf(const Program& program);
// The script's path, or the operation with its arguments.
std::string WhatRan(const Program& program);

}  // namespace kovra
