#pragma once
// What a screen reader reads of the running programs: their widgets' texts through the
// desktop's accessibility bus (AT-SPI), here a private bus of the test's own.
//
// Qt programs look for the accessibility bus through the "org.a11y.Bus" service of their
// session bus. The stand-in answers with the private bus itself, so a program started with
// EnvironmentOfPrograms() puts its widget tree there, and Names() reads it back.
#include <QString>
#include <QStringList>
#include <QDBusConnection>
#include <map>
#include <string>
#include <utility>

#include "PrivateBus.h"

namespace tvuitest {

class TAccessibleText {
 public:
  TAccessibleText() = default;
  TAccessibleText(const TAccessibleText&) = delete;
  TAccessibleText& operator=(const TAccessibleText&) = delete;
  ~TAccessibleText();

  // Starts the bus and the "org.a11y.Bus" stand-in; false when either did not come up.
  bool Start();
  // The variables a program needs to show its widgets on the bus.
  std::map<std::string, std::string> EnvironmentOfPrograms() const;
  // The names of every accessible object of the given role name ("list item", "combo
  // box", ...) in every program on the bus, depth first in each program's widget tree.
  QStringList Names(const QString& roleName);
  // The texts of the accessible objects of the role that hold one ("text" for a line edit),
  // in the same order.
  QStringList Texts(const QString& roleName);

 private:
  using TObject = std::pair<QString, QString>;  // bus name, object path
  QStringList Collect(const QString& roleName, QString (*read)(QDBusConnection&, const TObject&));

  testsupport::TPrivateBus bus_;
  QString reader_;
};

}  // namespace tvuitest
