#include "shell/Varnoletapp.h"

#include <QEvent>
#include <QWidget>
#include <clocale>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Text1250.h"
#include "scenery/Symclass.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Unsavedwork.h"

namespace {

// The environment's locale variables as they were before the application object was made.
std::vector<std::pair<const char*, std::optional<QByteArray>>>& SavedLocaleVariables() {
  static std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
  return saved;
}

// Qt's file dialogs show sizes and dates in the formats of the system's locale, which Qt reads
// once, while the application object is made: they are Polish then. LC_ALL would override them.
int& WithPolishFormats(int& argc) {
  for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_MEASUREMENT"}) {
    SavedLocaleVariables().emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                              : std::nullopt);
    if (std::string_view(name) == "LC_ALL")
      qunsetenv(name);
    else
      qputenv(name, "pl_PL.UTF-8");
  }
  return argc;
}

}  // namespace

VarnoletApplication::VarnoletApplication(int& argc, char** argv) : QApplication(WithPolishFormats(argc), argv) {
  for (const auto& [name, value] : SavedLocaleVariables()) {
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  SavedLocaleVariables().clear();
  UsePolishLocale();
}

void UsePolishLocale() {
  // Qt's application object takes the C library's locale from the environment: its numbers keep '.'.
  std::setlocale(LC_NUMERIC, "C");
  ApplyLanguageToQt("pl");
}

namespace {

// Closing `window` ends the program, or lets the chosen scenery go: it is the launcher, or no other
// main window stays open.
bool ClosingLeaves(const QWidget* window) {
  if (Faces().launcherWindow && window == Faces().launcherWindow()) return true;
  for (QWidget* other : QApplication::topLevelWidgets())
    if (other != window && other->isVisible() && other->windowType() == Qt::Window) return false;
  return true;
}

}  // namespace

bool VarnoletApplication::notify(QObject* receiver, QEvent* event) {
  if (event->type() == QEvent::Close && launcher::AskBeforeLeaving) {
    auto* window = qobject_cast<QWidget*>(receiver);
    if (window && window->isVisible() && window->windowType() == Qt::Window && ClosingLeaves(window) && !launcher::MayLeaveProgram(CurrentScenery)) {
      event->ignore();
      return true;
    }
  }
  return DeliverShowingErrors([&] { return QApplication::notify(receiver, event); });
}

bool DeliverShowingErrors(const std::function<bool()>& deliver) {
  std::string what;
  try {
    return deliver();
  } catch (const std::exception& e) {
    // Messages of the standard library and the system are UTF-8.
    what = plat::Cp1250FromUtf8(e.what());
  } catch (...) {
    what = "nieznany błąd"_cp;
  }
  plat::ShowMessage(std::string("Wystąpił błąd programu: "_cp) + what, "Varnolet", plat::AskIcon::Error);
  return false;
}
