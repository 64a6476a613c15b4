#pragma once
// Which of the two programs links the foundation. The TV program and the recording agent
// share the language, country and warning units but differ in a few rules (country table,
// the spelling of simplified Chinese in the character-set rule, warning 2012, the
// application-mode-5 rule of warnings). The agent sets its variant first thing in main();
// the default is the TV program.
#include <cstdint>

enum class TProgramVariant : uint8_t { TVProgram, Agent };

void SetProgramVariant(TProgramVariant variant);
TProgramVariant ProgramVariant();
inline bool IsAgentProgram() { return ProgramVariant() == TProgramVariant::Agent; }
