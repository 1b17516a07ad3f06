#pragma once
// "Edytor profilu podłużnego": the longitudinal profile of the gradeline the editor hands over,
// browsed by zoom, pans, drag and wheel; a click picks a cross section for the editor and the
// property window. Its other pages compare the gradeline with a profile table and set break
// heights from pasted chainage and height lines. The work is done by editor/Profileview and
// editor/Profileimport.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "store/Binclass.h"
#include "store/Storewatch.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;

namespace store {
class BinManager;
}
namespace editor::profile {
struct ProfileView;
}

class TFProfile : public QWidget {
  Q_OBJECT
 public:
  explicit TFProfile(QWidget* parent = nullptr);
  ~TFProfile() override;

  // The editor's "Pokaż profil pionowy": the record of the chain to show; the window shows (and
  // opens again when it is shown already).
  void OpenOn(store::VsfRecord* record);

  editor::profile::ProfileView& View() { return *view_; }
  QImage Picture;  // what Image1 shows
  QImage ImIcons;  // signal icons, 8 x 8 cells

  // "Wyświetlanie"
  QTabWidget *PageControl1, *PageControl2;
  QWidget *TaShWyswietlanie, *TaShPlik, *TaShCSV, *TaShPodglad;
  QListWidget* LiBoZoom;
  QPushButton *Button1, *Button2, *Button3, *Button4, *Button7, *Button8, *Button13, *Button14;
  QCheckBox *ChBoEnds, *ChBoNull, *ChBoTracks, *ChBoTraction, *ChBoTri, *ChBoArchBlue, *ChBoRolka;
  QCheckBox *ChBoPrint, *ChBoPoziomo;
  QComboBox* CoBoSkala;
  QPushButton* BuProper;
  QWidget* Image1;
  QScrollBar *ScrollBar1, *ScrollBar2;
  // "Plik z profilami"
  QComboBox *CoBoPlik, *CoBoPlikLinia, *CoBoNiweleta;
  QPushButton *Button17, *Button12, *BuPlikOtw, *BuPlikPorown;
  QRadioButton *RaBuTorN, *RaBuTorP;
  QLineEdit *EdWysokosc, *EdKmOd, *EdKmDo;
  QListWidget* LiBoPlikOdDo;
  QPlainTextEdit* Memo1;
  // "Wczytanie danych z CSV"
  QComboBox* CoBoFormat;
  QPlainTextEdit* MemoCSV;
  QPushButton *Button15, *Button16;

  void FormShow();
  void FormClose();
  void LiBoZoomClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button7Click();
  void Button8Click();
  void Button13Click();
  void Button14Click();
  void RedrawClick();
  void ChBoArchBlueClick();
  void BuProperClick();
  void Image1MouseDown(int x, int y);
  void Image1MouseMove(int x, int y, bool leftDown);
  void Image1MouseUp(int x, int y);
  // delta in eighths of a degree (120 a notch); true: handled.
  bool FormMouseWheel(int delta, bool ctrlOrLeft, bool shiftOrMiddle, int x, int y);
  void ApplyZoom(int z);
  void UpdateExtent();
  void SetSelected(store::VsfRecord* r);
  void DrawProfile();
  void Panel1Resize();
  // The store's contents went (another file opened): the window lets go of its records and closes.
  void StoreContentsGone();

  void Button17Click();
  void Button12Click();
  void BuPlikOtwClick();
  void CoBoPlikLiniaChange();
  void BuPlikPorownClick();
  void LiBoPlikOdDoClick();
  void Button15Click();
  void Button16Click();

  // The profile table's path in the GIS data folder ("" when the name is refused).
  std::string TablePath() const;
  // The download of the profile tables (DownloadPlkProfiles; a test puts its own); false with the
  // cause in `why` when they did not arrive.
  std::function<bool(std::string* why)> Download;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  std::unique_ptr<editor::profile::ProfileView> view_;
  store::BinManager* store_ = nullptr;
  store::StoreWatch storeWatch_{[this] { StoreContentsGone(); }};
  bool scrollLock_ = false;
  int pressX_ = 0, pressY_ = 0, dragX_ = 0, dragY_ = 0, mouseX_ = 0, mouseY_ = 0;
  bool dragged_ = false;
};

extern TFProfile* FProfile;
// The profile window, made on first use (as a window of `parent` when given).
TFProfile* ProfileWindow(QWidget* parent = nullptr);
