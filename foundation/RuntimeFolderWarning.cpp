/*
 * Builds the text a user reads about an unusable runtime folder and, when
 * platform::RuntimeFolderProblem reports a problem, writes it to stderr and shows it in an error
 * box, then returns false so the caller ends.
 */
#include "RuntimeFolderWarning.h"

#include "Folders.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <cstdio>
#include <optional>

std::string RuntimeFolderWarningText(std::string_view program, std::string_view problem) {
  const std::string name(program);
  return std::string(problem) + " " + name +
         " keeps its window addresses and locks there, where no other user may change them, and cannot run "
         "without it. Have the folder removed, or set XDG_RUNTIME_DIR to a folder of your own, then start " +
         name + " again.";
}

bool RequireRuntimeFolder(std::string_view program, int& argc, char** argv) {
  // An empty problem string means the folder can be used; any other string is the reason, and it
  // opens the text the user reads.
  const std::string problem = platform::RuntimeFolderProblem();
  if (problem.empty()) return true;
  const std::string text = RuntimeFolderWarningText(program, problem);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), text.c_str());
  std::optional<QApplication> app;
  // The message box needs an application object; one is made only when none exists yet, and the
  // optional destroys it when the function returns.
  if (!QCoreApplication::instance()) app.emplace(argc, argv);
  platform::ShowMessageBox(text, program, platform::MB_ICONERROR);
  return false;
}
