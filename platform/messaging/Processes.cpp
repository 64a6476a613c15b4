/*
 * Turns a program name into a file path and starts it detached, or hands a target to xdg-open,
 * both through QProcess with an argument list and no shell. StartProgram resolves the path first.
 * It gives up without starting anything unless the file exists and is executable.
 */
#include "Processes.h"

#include "Folders.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cctype>
#include <unistd.h>

namespace platform {
namespace {

// Compares the last four characters ignoring case, so "A.EXE" matches; names shorter than four
// never match.
bool EndsWithExe(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

}  // namespace

std::string ResolveProgramPath(std::string_view exeName) {
  if (exeName.empty()) return {};
  const bool hasFolder = exeName.find('/') != std::string_view::npos;
  std::string path = hasFolder ? std::string(exeName) : ProgramFolder() + std::string(exeName);
  // "tool.exe" becomes "tool" unless a file literally named "tool.exe" exists at that path.
  if (EndsWithExe(path) && !FileExists(path)) path.resize(path.size() - 4);
  return path;
}

bool StartProgram(std::string_view exeName, const std::vector<std::string>& args) {
  const std::string path = ResolveProgramPath(exeName);
  if (path.empty() || !FileExists(path) || ::access(path.c_str(), X_OK) != 0) return false;
  QStringList arguments;
  for (const auto& a : args) arguments << QString::fromLocal8Bit(a.data(), static_cast<qsizetype>(a.size()));
  return QProcess::startDetached(QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())), arguments);
}

bool OpenWithDesktop(std::string_view target) {
  if (target.empty()) return false;
  return QProcess::startDetached(QStringLiteral("xdg-open"),
                                 {QString::fromLocal8Bit(target.data(), static_cast<qsizetype>(target.size()))});
}

}  // namespace platform
