/*
 * Holds the process-wide program variant in an atomic, defaulting to the TV program.
 */
#include "ProgramVariant.h"

#include <atomic>

namespace {
std::atomic<TProgramVariant> Variant{TProgramVariant::TVProgram};
}

void SetProgramVariant(TProgramVariant variant) { Variant = variant; }
TProgramVariant ProgramVariant() { return Variant; }
