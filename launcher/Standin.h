#pragma once
// A face's window that this build opens and closes before its own work is built: a caption, a
// note for the user, and the close behaviour of the real window.
#include <QMainWindow>
#include <functional>

class StandInWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `onClose` runs when the user closes the window (for example QuitIfStandalone).
  StandInWindow(const char* objectName, const char* caption1250, std::function<void()> onClose,
                QWidget* parent = nullptr);
  void SetNote(const QString& note);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void()> onClose_;
  class QLabel* note_;
};
