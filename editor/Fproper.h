#pragma once
// TFProper: the property window of one record. Until the property editor's pages exist it shows
// what the record is (its description, kind and links) read-only, so "Własności" already tells
// the user which record the editor means.
#include <QDialog>

#include "store/Binclass.h"

class QPlainTextEdit;

class TFProper : public QDialog {
  Q_OBJECT
 public:
  explicit TFProper(QWidget* parent = nullptr);
  void ShowRecord(store::VsfRecord* r);

  store::VsfRecord* Record = nullptr;
  QPlainTextEdit* MeInfo;
};

extern TFProper* FProper;
// The property window, made on first use.
TFProper* PropertyWindow();
