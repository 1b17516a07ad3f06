#pragma once
// The pages "Poprzeczka", "Trójkąty", "Punktowy" and "Mocowania drutu" of the property window:
// their controls and handlers. The rules live in editor/Propobjects and editor/Propsigns; this
// class holds the controls, fills them for the shown record and hands each edit to the rule. The
// property window owns one and tells it what it needs of the window through the host below.
#include <QComboBox>
#include <QObject>
#include <functional>
#include <string>
#include <string_view>
#include <QString>
#include <vector>

#include "store/Binclass.h"

namespace plat {
struct NumberField;
}
namespace editor {
using plat::NumberField;
}

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

// A combo box that says when its list is about to drop down, so the list can be filled then.
class TDropDownComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;
  void showPopup() override;
};

// What the pages need of the property window.
struct TProperObjectHost {
  bool* FillingFlag = nullptr;                                         // the window's filling flag
  std::function<void()> ShowAgain;                                     // show the shown record again
  std::function<void()> CloseDialog;                                   // close the window
  std::function<std::vector<store::VsfRecord*>()> ListedRecords;       // the chain list's records
  std::function<void(bool)> TickFix80, TickFix40;                      // "Blokada 1", "Blokada 2"
  std::function<void()> RenewEntry;                                    // the shown record's line
  std::function<std::string(std::string_view)> RowP6, RowP7, RowLang;  // parameter-name tables
  std::function<store::VsfRecord*(uint16_t)> NewRecordOfKind;          // the new-file step
  std::function<void(store::VsfRecord*, uint16_t)> ShowRecordOfKind;   // ShowRecord(record, kind)
  std::function<void(const QString&)> SetCaption;                      // the window's caption
  std::function<void(store::VsfRecord*)> OpenCrossSectionEditor;       // "Edycja przekroju"
  int* SectionFilter = nullptr;  // "Pokazuj" of the chain list: 0 all, 1 XY, 2 Z locked, 3 posts
};

class TProperObjectTabs : public QObject {
  Q_OBJECT
 public:
  // Builds the controls into the four tab sheets.
  TProperObjectTabs(QWidget* section, QWidget* stitch, QWidget* sign, QWidget* wires, TProperObjectHost host);

  // Fills the page of the record's kind (cross section, stitch or forest wall, placed object and
  // its wire holders); false when none of these pages is for it.
  bool Fill(store::VsfRecord* r);
  // Empties the file lists so that they are filled again.
  void ClearLists();
  // "Blokada 1" was clicked (its bit already stored): the pages follow it.
  void Fix80Changed(bool on);

  store::VsfRecord* Shown = nullptr;

  // "Poprzeczka"
  QWidget* TaShSection;
  QLineEdit *EdZ, *EdA, *EdSlupek, *EdDodaj;
  QLabel* Label40;
  QGroupBox *SRaGrSlupek, *SRaGrTyp, *RaGrSection;
  QButtonGroup *SlupekGroup, *TypGroup, *SectionFilterGroup;
  TDropDownComboBox *SCoBoPost, *SCoBoFill, *SCoBoRel, *SCoBoTo;
  QPushButton *Button3, *SBuFill, *Button4, *Button13, *BuPoprzek, *BuSecTeren, *BuSlupekZero, *Button25,
      *Button26, *Button27, *BuPrzejazd, *BuDodaj;
  QCheckBox* SChBoSwap;

  // "Trójkąty"
  QWidget* TaShStitch;
  QLineEdit* ZEdCount;
  QSlider* ZTrackBar;
  QGroupBox* ZRaGrTri;
  QButtonGroup* TriGroup;
  TDropDownComboBox* ZCoBoTex;
  QPushButton *Button8, *Button5;

  // "Punktowy"
  QWidget* TaShSign;
  QLineEdit *EdSignH, *EdSignV, *EdSignP1, *EdPosAngle, *EdPosP6, *EdPosP7, *EdWiresV;
  QLabel *LaPosP6, *LaPosP7, *LaSignRel, *LaSignRefusal;
  TDropDownComboBox *CoBoPosF, *CoBoPosTex, *ComboBoxR;
  QPushButton *BuSignFix, *BuFileEdit, *BuFileNew, *BuTexEdit, *BuTexNew, *BuDelR, *BuRelEdit, *BuRelNew,
      *BuSignLights, *BuWiresV, *Button15, *Button16, *Button14, *BuPosHeight;
  QCheckBox *ChBoPosSort1, *ChBoWhere, *ChBoAngle;
  QGroupBox *RaGrSeen, *RaGrSign, *GrBoWires;
  QButtonGroup *SeenGroup, *SignGroup;

  // "Mocowania drutu"
  QWidget* TaShWires;
  QSlider* TrBaWires;
  QLineEdit *WEdH0, *WEdV0, *WEdT0, *WEdA0, *WEdH1, *WEdV1, *WEdT1, *WEdA1;
  QPushButton *BuPostReset, *Button12;
  QCheckBox* CheckBox2;

  // Handlers of "Poprzeczka" and "Trójkąty".
  void EdZChange(bool fromZ);
  // EdZ or EdA left with a refused text: the message, then the stored value shown again.
  void SectionFieldLeft(bool fromZ);
  const editor::NumberField& SectionField(bool fromZ) const;
  void SRaGrSlupekClick();
  void SCoBoPostChange();
  void Button3Click();
  void SBuFillClick();
  void SRaGrTypClick();
  void SCoBoFillChange();
  void Button4Click();
  void Button13Click();
  void BuPoprzekClick();
  void BuHeightClick();
  void SCoBoToDropDown();
  void SCoBoToChange();
  void SCoBoRelChange();
  void RaGrSectionClick();
  void EdSlupekChange();
  void BuSlupekZeroClick(int tagMm);
  void BuPrzejazdClick();
  void EdDodajChange();
  void BuDodajClick();
  void ZTrackBarChange();
  void ZCoBoTexChange();
  void Button8Click();
  void Button5Click();

  // Handlers of "Punktowy" and "Mocowania drutu".
  void EdSignHChangeV();
  void BuSignFixClick();
  void CoBoPosFChange();
  void BuFileEditClick();
  void BuFileNewClick();
  void CoBoPosTexChange();
  void BuTexEditClick();
  void BuTexNewClick();
  void ComboBoxRDropDown();
  void ComboBoxRChange();
  void BuDelRClick();
  void BuRelEditClick();
  void BuRelNewClick();
  void RaGrSeenClick();
  void RaGrSignClick();
  void BuSignLightsClick();
  void BuWiresVClick();
  void Button15Click();
  void Button16Click();
  void ChBoPosSort1Click();
  void TrBaWiresChange();
  void WEditChange();
  void BuPostResetClick();
  void Button12Click();

  // The pair of wire holders shown.
  int HolderPair = 0;

 private:
  bool Filling() const { return host_.FillingFlag && *host_.FillingFlag; }
  void SetFilling(bool on) {
    if (host_.FillingFlag) *host_.FillingFlag = on;
  }
  void FillSection();
  void FillStitch();
  void FillSign();
  void ShowHolderPair();
  void ShowAgain();
  void CloseDialog();
  void Refuse(const std::string& message);
  std::vector<store::VsfRecord*> ListedPoles();

  TProperObjectHost host_;
  uint16_t listsKind_ = 0;  // the file kind the file lists were filled for
  // The texts of the stored fields as FillSign showed them: while they stand as shown (a change of
  // the unread "Od Point1" only), nothing is stored again, so shown roundings never reach the object.
  std::vector<QString> signShown_;
  std::vector<QString> SignTexts() const;
};
