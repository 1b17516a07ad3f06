/*
 * Passes Qt events through DeliverShowingErrors, so an exception thrown in a handler ends as a
 * message box instead of travelling out through the event loop.
 */
#include "launcher/Varnoletapp.h"

#include <exception>
#include <string>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Text1250.h"

VarnoletApplication::VarnoletApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VarnoletApplication::notify(QObject* receiver, QEvent* event) {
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
  // Reached only after an exception; the false below tells Qt that the event was not handled.
  plat::ShowMessage(std::string("Wystąpił błąd programu: "_cp) + what, "Varnolet", plat::AskIcon::Error);
  return false;
}
