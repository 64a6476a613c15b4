#pragma once
// The measuring harness of the benchmark programs: CPU time, medians, the machine's load,
// a private set of folders for a headless run and the Qt event pump.
#include <chrono>
#include <string>
#include <vector>

namespace bench {

using TClock = std::chrono::steady_clock;

// User and system CPU time of this process so far, in seconds.
double CpuSeconds();

// The milliseconds of a duration.
double Ms(TClock::duration d);

// The median (the mean of the middle two for an even count); 0 for no values.
double Median(std::vector<double> values);

// The 1, 5 and 15 minute load averages as " 0.52 0.61 0.70", or empty where unknown.
std::string LoadAverageText();

// Makes a fresh folder /tmp/<prefix>-XXXXXX with HOME and the XDG folders inside, points
// the environment at them and sets up a headless run (offscreen Qt, the counting audio
// sink, the dialog log). Returns the folder, or empty if it could not be made.
std::string MakeIsolatedRun(const std::string& prefix);

// Runs the Qt event loop for the duration.
void Pump(std::chrono::milliseconds duration);

}  // namespace bench
