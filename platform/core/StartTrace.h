#pragma once
// Time marks of a program's start, read by the start benchmark. With TAVELO_START_TRACE set
// to a file, a mark appends "<monotonic microseconds> <program> <pid> <stage>" to it in one
// write, so the programs started one after the other share the file and the clock. Without
// the variable a mark costs one flag test.
#include <string_view>

namespace platform {

// Every call writes a line.
void MarkStartStage(std::string_view stage);
// Only the first call with this stage writes a line (for marks on a per-frame path).
void MarkStartStageOnce(std::string_view stage);

}  // namespace platform
