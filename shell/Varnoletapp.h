#pragma once
// VarnoletApplication: the program's application object. An exception thrown by a handler is
// shown to the user where it happens, and the message loop goes on: the user can still save
// and close what is open.
#include <QApplication>
#include <functional>

class VarnoletApplication : public QApplication {
 public:
  // Qt reads the formats it takes from the system while the application object is made: for that
  // while the formats of dates, times and numbers are Polish, then the environment is as it was
  // (programs started later get the user's own). Then UsePolishLocale.
  VarnoletApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The program's locale is Polish (Poland) from the start, with Qt's translations of its own dialogs
// (ApplyLanguageToQt "pl"), and the C library keeps '.' in numbers. The program's files take their
// numbers from its own formatter (platform/Numbers.h), never from a locale.
void UsePolishLocale();

// Runs one delivery of an event; an exception it throws is shown as an error message and the
// delivery counts as not handled.
bool DeliverShowingErrors(const std::function<bool()>& deliver);
