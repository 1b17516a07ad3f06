// The editor window's "Dodaj" tab: the list of kinds, the turnout box, the chainage field and
// "Dodaj nowy obiekt", which runs the add tool on the window's store and state.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/Addobject.h"
#include "editor/Numberfield.h"
#include "editor/Feditor.h"
#include "editor/Fpost.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "store/Binman.h"

namespace {
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }
}  // namespace

void TFEditor::BuildAddPanel() {
  TabDodaj = new QWidget(PageControl);
  TabDodaj->setObjectName("TabDodaj");
  auto* column = new QVBoxLayout(TabDodaj);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  ListBoxNew = new QListWidget(TabDodaj);
  ListBoxNew->setObjectName("ListBoxNew");
  // On a low screen the list gives up its rows first, so the button stays in sight.
  ListBoxNew->setMinimumHeight(36);
  for (int i = 0; i < editor::kNewObjectRows; ++i) ListBoxNew->addItem(Q(editor::NewObjectRowAt(i).caption));
  ListBoxNew->setMaximumHeight(ListBoxNew->sizeHintForRow(0) * editor::kNewObjectRows +
                               2 * ListBoxNew->frameWidth() + 4);
  column->addWidget(ListBoxNew, 1);
  connect(ListBoxNew, &QListWidget::itemClicked, this, [this] { ListBoxNewClick(); });
  ChBoNewSwitch = new QCheckBox(Q("Rozwidlenie (zwrotnica)"), TabDodaj);
  ChBoNewSwitch->setObjectName("ChBoNewSwitch");
  column->addWidget(ChBoNewSwitch);
  auto* idLabel = new QLabel(Q("Odległość (Id) [m]"_cp), TabDodaj);
  idLabel->setObjectName("LaEditId");
  column->addWidget(idLabel);
  EditId = new QLineEdit(TabDodaj);
  EditId->setObjectName("EditId");
  column->addWidget(EditId);
  BuNewAdd = new QPushButton(Q("Dodaj nowy obiekt"), TabDodaj);
  BuNewAdd->setObjectName("BuNewAdd");
  BuNewAdd->setToolTip(Q("Dodaje obiekt wybrany z listy u góry."_cp));
  column->addWidget(BuNewAdd);
  connect(BuNewAdd, &QPushButton::clicked, this, [this] { BuNewAddClick(); });
  column->addStretch();
  PageControl->addTab(TabDodaj, Q("Dodaj"));
}

void TFEditor::ListBoxNewClick() {}

// RelinkCrossSections is the cross-section tools' (Fgradeline.cpp).

void TFEditor::BuNewAddClick() {
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  editor::AddObjectTool tool;
  QListWidgetItem* item = ListBoxNew->currentItem();
  tool.row = item && item->isSelected() ? ListBoxNew->currentRow() : -1;
  tool.newSwitch = ChBoNewSwitch->isChecked();
  tool.editId = plat::Cp1250FromQString(EditId->text());
  tool.side = RaBuP4 && RaBuP4->isChecked()   ? editor::AddSide::P4
              : RaBuP2 && RaBuP2->isChecked() ? editor::AddSide::P2
                                              : editor::AddSide::P1;
  tool.selected = Paint.Selected;
  tool.selectedPoint = Paint.SelectedPoint;
  tool.viewCentreX = View.ViewCentreX;
  tool.viewCentreY = View.ViewCentreY;
  tool.orthoCode = OrthoCode;
  tool.pendingAction = PendingAction;
  tool.directionLine = Paint.DirectionLine;
  tool.directionLineEnd = Paint.DirectionLineEnd;

  editor::AddObjectHooks& h = tool.hooks;
  h.askOkCancel = AskOkCancel;
  h.openPoleChooser = [this] {
    // The pole selected now is the one the chooser continues the row after; without one no row
    // goes on (a pole handed over earlier would put the new one far from the selected track).
    State.LocateTarget = store::IsPole(Paint.SelectedPoint) ? Paint.SelectedPoint : nullptr;
    PoleWindow()->ShowForPole();
  };
  h.chooseTractionLayer = [this] { WarstwaClick(4); };
  h.showSelection = [this](store::VsfRecord* r) { ShowSelection(r); };
  h.showPointObject = [this](store::VsfRecord* r) { ShowPointObject(r); };
  h.openProperties = [this, &tool] {
    Paint.SelectedPoint = tool.selectedPoint;
    BuProperClick(BuProper);
  };
  h.clearSignalList = [this] {
    if (LiBoSignal) LiBoSignal->clear();
  };
  h.switchFix = [this] { BuSwitchFixClick(); };
  h.relinkCrossSections = [this] { RelinkCrossSections(); };
  h.repaint = [this] { DrawMap(); };

  tool.Add();
  editor::MarkRefused(EditId, tool.refusal);
  if (!tool.refusal.empty()) {
    ReportNotDone(tool.refusal);
    return;
  }
  if (!tool.result.empty()) ShowResult(tool.result);

  Paint.SelectedPoint = tool.selectedPoint;
  PendingAction = tool.pendingAction;
  Paint.DirectionLine = tool.directionLine;
  Paint.DirectionLineEnd = tool.directionLineEnd;
  EditId->setText(Q(tool.editId));
  ChBoNewSwitch->setChecked(tool.newSwitch);
  if (RaBuP1) {
    QRadioButton* side = tool.side == editor::AddSide::P4   ? RaBuP4
                         : tool.side == editor::AddSide::P2 ? RaBuP2
                                                            : RaBuP1;
    side->setChecked(true);
  }
}
