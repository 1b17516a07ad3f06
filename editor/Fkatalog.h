#pragma once
// "Katalog obiektów": the objects that include statements can place (include files, text and E3D
// models under "scenery\"), with their previews, tags, parameter signatures, packages and
// descriptions from the catalogue tables of "o-vk45\"; the launcher's include choice picks one.
#include <QDialog>
#include <functional>
#include <memory>
#include <set>
#include <string>

struct FetchKind;

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace editor {
class Catalogue;
}

class TFKatalog : public QDialog {
  Q_OBJECT
 public:
  explicit TFKatalog(QWidget* parent = nullptr);
  ~TFKatalog() override;

  // Prepares the catalogue on an include file name: '\' becomes '/', and the name is selected
  // (added to the list when the catalogue does not hold it); "Wybierz zaznaczony obiekt" shows.
  void SelectObject(const std::string& fileName);

  // The chosen name (Windows-1250, '/' separators): the name handed in, then the selected line.
  std::string ChosenFile;

  QListWidget* ListBoxFiles;  // "Obiekty:"
  QListWidget* ChLiBoTags;    // "Wszystkie tagi:" (the tag number as the item's data)
  QListWidget* ChLiBoTagi1;   // "Tagi wybranego obiektu:"
  QLabel* Image1;
  QLineEdit *EdParams, *EdPaczka, *EdOpis;
  QPushButton *BuPobierz, *Button1, *BuSel, *TagiPobierz, *BuPobierzDBF, *BuWczytajDBF;
  QPushButton *BuZapisz, *BuZapiszDBF, *Button2, *Button3;
  std::set<std::string> LiBoSkipVK45;  // include names left out of the scan (nothing fills it)

  void FormShow();
  void BuPobierzClick();
  void Button1Click();
  void ListBox1Click();
  void BuSelClick();
  void TagiPobierzClick(bool byUser = true);
  void BuPobierzDBFClick(bool byUser = true);
  void BuWczytajDBFClick();
  void BuZapiszClick();
  void BuZapiszDBFClick();
  void Button2Click();
  void LoadTags();

  // Transfers from the web service (DownloadFile by default; a test puts its own), each with the
  // kind its body must be; the answer is a dialog result, and only mrOk counts; a failure puts its
  // cause in `why`.
  std::function<int(const std::string& url, const std::string& target, const FetchKind& kind, std::string* why)>
      Download;

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Adds a name to the list when it is not there (without case); the item.
  class QListWidgetItem* AddName(const std::string& name);
  // Fetches a table straight over its file in "o-vk45\", proven a whole table with the fields
  // this window reads. False with the reason in `why` when it did not arrive or was refused.
  bool FetchTable(const std::string& url, const std::string& target, bool objectTable, std::string* why);
  std::unique_ptr<editor::Catalogue> catalogue_;
};

extern TFKatalog* FKatalog;
// The catalogue window, made on first use.
TFKatalog* CatalogueWindow();
