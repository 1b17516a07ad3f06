#pragma once
// TFKatalog: the object catalogue of the editor, as far as the launcher and the include choice
// reach it: a list of catalogue files, one of which is selected for a given include file name and
// chosen by the user.
#include <QDialog>
#include <string>

class QListWidget;

class TFKatalog : public QDialog {
  Q_OBJECT
 public:
  explicit TFKatalog(QWidget* parent = nullptr);
  ~TFKatalog() override;

  // Prepares the catalogue on an include file name: '\' becomes '/', and the name is selected
  // (added to the list when the catalogue does not hold it).
  void SelectObject(const std::string& fileName);

  // The chosen file name (Windows-1250, '/' separators), set when the dialog is accepted.
  std::string ChosenFile;

  QListWidget* ListBoxFiles;

  void accept() override;
};

extern TFKatalog* FKatalog;
// The catalogue window, made on first use.
TFKatalog* CatalogueWindow();
