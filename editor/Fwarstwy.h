#pragma once
// TFWarstwy: "Konfiguracja warstw edytora VSF". The layers of a group are listed with their
// names, record counts and line lengths; a chosen layer gets a name and two colours, kept in the
// open store as its colour record and taken by the map at once. The work is in editor/Layerconfig.
#include <QWidget>
#include <memory>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace store {
class BinManager;
struct VsfRecord;
}  // namespace store

namespace editor {
struct LayerCounts;
}

class TFWarstwy : public QWidget {
  Q_OBJECT
 public:
  explicit TFWarstwy(QWidget* parent = nullptr);
  ~TFWarstwy() override;

  // The store the window works on (the editor's); none leaves the lists empty.
  store::BinManager* Store = nullptr;

  QListWidget* LiBoWarswtwy;
  QListWidget* LiBoWarswtwa;
  QLineEdit* EdNazwa;
  QLineEdit* EdColor1;
  QLineEdit* EdColor2;
  QPushButton* BuZapisz;
  QPlainTextEdit* MeLiczniki1;
  QPlainTextEdit* MeLiczniki2;
  QPushButton* Button1;
  QTabWidget* PageControl1;

  void FormShow();
  void Button1Click();
  void LiBoWarswtwyClick();
  void LiBoWarswtwaClick();
  void BuZapiszClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<editor::LayerCounts> counts_;
  int recordSlot_ = 0;  // the colour record being edited (its slot), 0 for none
};

extern TFWarstwy* FWarstwy;
// The window, made on first use as a window of `owner` (it goes with its owner, whose store it
// shows).
TFWarstwy* LayersWindow(QWidget* owner);
