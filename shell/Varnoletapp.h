#pragma once
// VarnoletApplication: the program's application object. An exception thrown by a handler is
// shown to the user where it happens, and the message loop goes on: the user can still save
// and close what is open.
#include <QApplication>
#include <functional>

class VarnoletApplication : public QApplication {
 public:
  VarnoletApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Runs one delivery of an event; an exception it throws is shown as an error message and the
// delivery counts as not handled.
bool DeliverShowingErrors(const std::function<bool()>& deliver);
