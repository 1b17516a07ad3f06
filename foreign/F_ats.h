#pragma once
// The ATS companion window, opened in the folder of the tram simulator ATS. In the folder of its
// second generation (ATS NG, "Serwer_Ruchu.exe") it opens on the page "ATS 2": the routes of
// "data\maps", a browser of a route tile's elements and the VSF file made of a route. Closing the
// window ends the program.
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <string>

#include "foreign/AtsNg.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class TF_ATS : public QMainWindow {
  Q_OBJECT
 public:
  explicit TF_ATS(QWidget* parent = nullptr);
  ~TF_ATS() override;

  // --- controls named as the window's texts name them ---
  QTabWidget* PageControl;
  QWidget* TaShSelect;  // "Wybór scenerii"
  QPushButton* ButtonMini;
  QWidget* TaShNG;  // "ATS 2"
  QListWidget* ListBoxNG;
  QPushButton *Button7, *Button8;
  QGroupBox* GroBoBrowser;  // "Przeglądarka elementów scenerii"
  QLineEdit *EditNr, *EditP, *EditN, *EditR;
  QLabel* LaTyp;
  QPushButton *Button11, *Button12, *Button13, *Button14;

  // The route tile; each route chosen replaces its content.
  foreign::AtsSector Tile;
  // Bit 0 a map set loaded, bit 1 the tram list filled; exactly 4 while a route tile is loaded.
  uint32_t State = 0;
  // The route the tile was loaded from ("map\route"), which the VSF file is named after.
  std::string TileEntry;
  // What the last import made, and the last message shown.
  foreign::AtsImportReport LastImport;
  std::string LastMessage;

  // Fetches a file of the web service into the root; the modal result (mrOk on success). The
  // web-service client by default; tests put their own here.
  std::function<int(const std::string& url, const std::string& target)> Download;

  void FormShow();
  void FormClose();
  void ListBoxNGClick();
  void Button7Click();
  void Button2Click();
  void ShowElement(int64_t n);
  void Button11Click();
  void Button12Click();
  void Button13Click();
  void Button14Click();
  void ButtonMiniClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Tell(const std::string& text);
  // Follows a link shown in an edit to the element it names.
  void FollowLink(QLineEdit* edit);
};

extern TF_ATS* F_ATS;
TF_ATS* AtsWindow();

namespace foreign {
// The routes of an ATS NG root: "map\route" for every folder inside a folder of "data\maps" (names
// beginning with '.' left out), sorted without case.
std::vector<std::string> AtsRouteEntries();
// Whether `entry` is such a pair of plain folder names.
bool IsAtsRouteEntry(const std::string& entry);
// A number typed into an edit: a whole number, 0 for any other text.
int64_t EditNumber(const std::string& text);
}  // namespace foreign
