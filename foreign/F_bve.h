#pragma once
// "BVE": the face opened in a BVE installation. It lists the route files below "Railway\Route"
// (foreign/Bveroutes) and reads the chosen one; the conversion itself is not there yet, which the
// window says in large letters. Closing it ends the program.
#include <QMainWindow>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class TF_BVE : public QMainWindow {
  Q_OBJECT
 public:
  explicit TF_BVE(QWidget* parent = nullptr);
  ~TF_BVE() override;

  QLabel* Label1;  // "Under construction"
  QListWidget* ListBoxS;
  QPushButton* Button2;  // "Convert route to VSF"
  QPushButton* Button1;  // "Quit"
  // The lines of the route file read last.
  std::vector<std::string> RouteLines;
  // The result line (the status bar): how the last press of "Convert route to VSF" ended.
  QLabel* LaResult = nullptr;
  std::string LastResult;
  void ShowResult(const std::string& line);

  void FormShow();
  // Lists the routes of "Railway\Route\" + folder; an empty folder starts the list anew.
  void ListRoutes(const std::string& folder);
  void AddRoute(const std::string& entry);
  void Button2Click();
  void Button1Click();
  void FormClose();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

extern TF_BVE* F_BVE;
TF_BVE* BveWindow();
