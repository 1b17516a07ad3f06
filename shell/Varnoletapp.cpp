#include "shell/Varnoletapp.h"

#include <QEvent>
#include <QWidget>
#include <exception>
#include <string>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Text1250.h"
#include "scenery/Symclass.h"
#include "shell/Globals.h"
#include "shell/Unsavedwork.h"

VarnoletApplication::VarnoletApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
