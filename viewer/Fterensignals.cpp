// The viewer's tabs "Sygnały" and "Linie" and the signal items of menu "Linia": the signal list,
// sticking a signal to the selected track, the line block between two home signals, reversing
// tracks, and the tracks that begin too far from their signal. The work is in Terensignals.h.
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "shell/Language.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"
#include "viewer/Terensignals.h"
#include "viewer/Viewunits.h"

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

SymInclude* RowInclude(const QListWidgetItem* item) {
  // Gives null for a missing item and also for a row added as plain text: such a row has no user
  // data, and an empty QVariant yields a null pointer. Callers can therefore use one null test for
  // both.
  return item ? static_cast<SymInclude*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

// The name part of a row "name=track".
std::string RowName(const QListWidgetItem* item) {
  const std::string text = plat::Cp1250FromQString(item->text());
  // Cuts at the first "=": "A=tor1" gives "A". Without a "=" find returns npos and the whole text
  // is kept.
  return text.substr(0, text.find('='));
}

}  // namespace

// Creates the pages "Sygnały" and "Linie" and the signal items of the menu. PageControl1 and
// mmLinia must exist before the call. BuildRepairTab later adds its own rows to TaShLinie, so this
// method has to run before it.
void TFTeren::BuildSignalTabs() {
  TaShSignal = new QWidget();
  TaShSignal->setObjectName("TaShSignal");
  PageControl1->addTab(TaShSignal, Q("Sygnały"_cp));
  auto* tab = new QVBoxLayout(TaShSignal);
  LiBoSignal = new QListWidget(TaShSignal);
  LiBoSignal->setObjectName("LiBoSignal");
  tab->addWidget(LiBoSignal, 1);
  auto button = [](QPushButton*& b, QWidget* parent, const char* name, std::string_view caption) {
    b = new QPushButton(Q(caption), parent);
    b->setObjectName(name);
  };
  button(Button9, TaShSignal, "Button9", "Wszystkie");
  button(Button10, TaShSignal, "Button10", "Nie przypisane");
  button(Button11, TaShSignal, "Button11", "Przyklej");
  SetHint(Button11, "Przypisz do zaznaczonego toru");
  button(BuPrzestaw, TaShSignal, "BuPrzestaw", "Przestaw");
  SetHint(BuPrzestaw, "Następne kliknięcie na mapie przenosi wybrany sygnał."_cp);
  button(BuTrackLong, TaShSignal, "BuTrackLong", "Za długi tor"_cp);
  button(BuTrack15, TaShSignal, "BuTrack15", "Tor na 15m");
  auto* lists = new QHBoxLayout();
  lists->addWidget(Button9);
  lists->addWidget(Button10);
  tab->addLayout(lists);
  auto* stick = new QHBoxLayout();
  stick->addWidget(Button11);
  stick->addWidget(BuPrzestaw);
  tab->addLayout(stick);
  auto* longTracks = new QHBoxLayout();
  longTracks->addWidget(BuTrackLong);
  longTracks->addWidget(BuTrack15);
  tab->addLayout(longTracks);

  TaShLinie = new QWidget();
  TaShLinie->setObjectName("TaShLinie");
  PageControl1->addTab(TaShLinie, Q("Linie"));
  auto* lines = new QVBoxLayout(TaShLinie);
  auto* block = new QHBoxLayout();
  button(BuBlokadaLin, TaShLinie, "BuBlokadaLin", "Wstaw blokadę liniową"_cp);
  EdBlokadaLin = new QLineEdit("1", TaShLinie);
  EdBlokadaLin->setObjectName("EdBlokadaLin");
  EdBlokadaLin->setMaximumWidth(60);
  block->addWidget(BuBlokadaLin);
  block->addWidget(EdBlokadaLin);
  lines->addLayout(block);
  button(Button28, TaShLinie, "Button28", "Odwróć"_cp);
  lines->addWidget(Button28);
  // The stretch must remain the last item of this layout, because BuildRepairTab finds its
  // insertion point by counting back one from the end.
  lines->addStretch(1);

  mmBlokadaLin = mmLinia->addAction(Q("Wstaw blokadę liniową zliczającą"_cp));
  mmBlokadaLin->setObjectName("mmBlokadaLin");
  mmPorzadki = mmLinia->addMenu(Q("Porządki"_cp));
  mmPorzadki->menuAction()->setObjectName("mmPorzadki");
  SygnalizatoryEvent21 = mmPorzadki->addAction(Q("Odczyt sygnalizatorów jako Event2"_cp));
  SygnalizatoryEvent21->setObjectName("SygnalizatoryEvent21");

  // The signal list is filled when its page is first shown, not while the window is built.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TaShSignal) TaShSignalShow();
  });
  connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
  connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
  connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
  connect(BuPrzestaw, &QPushButton::clicked, this, [this] { BuPrzestawClick(); });
  connect(LiBoSignal, &QListWidget::itemDoubleClicked, this, [this] { LiBoSignalDblClick(); });
  connect(BuTrackLong, &QPushButton::clicked, this, [this] { BuTrackLongClick(); });
  connect(BuTrack15, &QPushButton::clicked, this, [this] { BuTrack15Click(); });
  connect(BuBlokadaLin, &QPushButton::clicked, this, [this] { BuBlokadaLinClick(); });
  // The menu item and the button share one handler, so the menu item also takes its value from the
  // field EdBlokadaLin on the page "Linie".
  connect(mmBlokadaLin, &QAction::triggered, this, [this] { BuBlokadaLinClick(); });
  connect(Button28, &QPushButton::clicked, this, [this] { Button28Click(); });
  connect(SygnalizatoryEvent21, &QAction::triggered, this, [this] { SygnalizatoryEvent21Click(); });
}

// The list pointer is tested because this can run before the tabs are built.
void TFTeren::SignalListCleared() {
  // The rows stand for includes of the scenery that is going.
  if (LiBoSignal) LiBoSignal->clear();
  // The position belongs to the old track list, so the next search for a long track starts again
  // from the beginning.
  TrackSearchPosition = 0;
}

namespace {

// Replaces the rows of the list. An item built with the list as its parent is appended and owned
// by it, so no further call is needed. The include is only referred to, not owned, and is stored
// as a void pointer that RowInclude casts back to the same type.
void FillRows(QListWidget* list, const std::vector<viewer::SignalRow>& rows) {
  list->clear();
  for (const viewer::SignalRow& row : rows) {
    auto* item = new QListWidgetItem(Q(row.Text()), list);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(row.include)));
  }
}

}  // namespace

void TFTeren::TaShSignalShow() {
  // Only an empty list is filled, so a list narrowed by Button10 survives a change of tabs. If
  // that narrowed list came out empty, the next visit shows all the signals.
  if (LiBoSignal->count() == 0) Button9Click();
}

void TFTeren::Button9Click() {
  // Cleared before the scenery is tested, so that without a scenery the list ends up empty and
  // keeps no old rows.
  LiBoSignal->clear();
  if (!CurrentScenery) return;
  SignalWatch.Follow(CurrentScenery);
  FillRows(LiBoSignal, viewer::AllSignalRows(*CurrentScenery));
}

void TFTeren::Button10Click() {
  LiBoSignal->clear();
  if (!CurrentScenery) return;
  // The watch is set on the scenery before the rows take pointers to its includes.
  SignalWatch.Follow(CurrentScenery);
  FillRows(LiBoSignal, viewer::UnboundSignalRows(*CurrentScenery));
}

SymInclude* TFTeren::SignalRowInclude() { return LiBoSignal ? RowInclude(LiBoSignal->currentItem()) : nullptr; }

// Makes the first row that stands for this include the current one. Rows without an include cannot
// match, since a null argument has already been turned away. If no row matches, the current row
// stays.
void TFTeren::SelectSignalRow(SymInclude* include) {
  if (!LiBoSignal || !include) return;
  for (int i = 0; i < LiBoSignal->count(); ++i)
    if (RowInclude(LiBoSignal->item(i)) == include) {
      LiBoSignal->setCurrentRow(i);
      return;
    }
}

void TFTeren::LiBoSignalDblClick() {
  SymInclude* g = SignalRowInclude();
  // A row "Przyklej" added for a name the list did not hold stands for no include.
  if (!g) return;
  auto* track = dynamic_cast<SymTrack*>(g->Track());
  // For a signal without a track this passes null, so the earlier track does not stay picked; the
  // second call is made only with a real track. The view is then centred on the track if there is
  // one, and otherwise on the signal itself.
  viewer::ViewerSelection.Set(viewer::Held::Track, track, CurrentScenery);
  if (track) viewer::ViewerSelection.Set(track, CurrentScenery);
  if (track) {
    View.ViewCentreX = track->MapPoints()[2];
    View.ViewCentreY = track->MapPoints()[3];
  } else {
    View.ViewCentreX = g->MapPoint(0)[0];
    View.ViewCentreY = g->MapPoint(0)[1];
  }
  const int32_t* p = g->MapPoint(0);
  int32_t* h = View.HighlightRect;
  // Marks a square reaching 3000 units to each side of the signal: a point at 10000, -2000 gives
  // 7000, -5000, 13000, 1000. The sums are done in double, so a coordinate near the limit of
  // int32_t does not overflow before TruncUnits.
  h[0] = viewer::TruncUnits(double(p[0]) - 3000);
  h[1] = viewer::TruncUnits(double(p[1]) - 3000);
  h[2] = viewer::TruncUnits(double(p[0]) + 3000);
  h[3] = viewer::TruncUnits(double(p[1]) + 3000);
  DrawView(true);
}

void TFTeren::Button11Click() {
  QListWidgetItem* row = LiBoSignal->currentItem();
  SymInclude* g = RowInclude(row);
  auto* t = dynamic_cast<SymTrack*>(viewer::SelectedTrack);
  // A signal that already belongs to the picked track is left alone, so a repeated click changes
  // nothing.
  if (!row || !g || !t || g->Track() == t) return;
  const viewer::StickOutcome out = viewer::StickSignal(*g, *t);
  if (!out.changed) {
    Refused(out.refusal);
    return;
  }
  // The row of the signal's name takes the track; a name the list does not hold (listed under
  // its file name) gets a row of its own.
  const std::string name = g->GetParameter(1);
  // The text has the form "name=track" that RowName takes apart, so the row can be found again by
  // name at the next click.
  const QString text = Q(name + "=" + t->Name());
  bool found = false;
  for (int i = 0; i < LiBoSignal->count() && !found; ++i)
    if (plat::EqualNoCase1250(RowName(LiBoSignal->item(i)), name)) {
      LiBoSignal->item(i)->setText(text);
      found = true;
    }
  if (!found) LiBoSignal->addItem(text);
  // Neither setText nor addItem moves the current row, so it is still the row of this signal. The
  // call picks the track just bound and centres the map on it.
  LiBoSignalDblClick();
}

void TFTeren::BuPrzestawClick() {
  // One source is enough: an include picked on the map or the current row of the list. Nothing
  // moves yet; this only arms the mode for the next click on the map.
  if (viewer::SelectedItem || SignalRowInclude()) ArmPointSet(viewer::pointset::MoveInclude);
}

void TFTeren::SygnalizatoryEvent21Click() {
  // Without a scenery the count is 0, and the title still reports it.
  const int count = CurrentScenery ? viewer::ReverseSignalEvents(*CurrentScenery) : 0;
  DrawView(true);
  setWindowTitle(Q("Odwróconych odcinków: "_cp.data() + std::to_string(count)));
}

void TFTeren::BuBlokadaLinClick() {
  auto* t = dynamic_cast<SymTrack*>(viewer::SelectedTrack);
  if (!t) return;
  const viewer::LineBlockOutcome out =
      viewer::InsertLineBlock(*t, plat::Cp1250FromQString(EdBlokadaLin->text()));
  if (out.inserted)
    setWindowTitle(Q("Wstawiona blokada liniowa: " + out.name));
  else
    plat::ShowMessage(out.message, "", plat::AskIcon::Information);
}

void TFTeren::Button28Click() {
  if (!viewer::SelectedTrack) return;
  // Triangle nodes have no direction to turn, so on their layer the click only redraws.
  if (View.ActiveLayer != symtype::Triangles)
    if (auto* t = dynamic_cast<SymTrack*>(viewer::SelectedTrack)) t->Reverse();
  DrawView(true);
}

void TFTeren::BuTrackLongClick() {
  SymList* tracks = CurrentScenery ? CurrentScenery->List(symtype::Track) : nullptr;
  // TrackSearchPosition is kept between clicks and handed to each search; SignalListCleared sets
  // it back to 0. When no track is found, the selection and the centre of the view stay.
  const viewer::LongTrack found = tracks ? viewer::FindTooLongTrack(*tracks, TrackSearchPosition) : viewer::LongTrack();
  if (found.track) {
    viewer::ViewerSelection.Set(viewer::Held::Track, found.track, CurrentScenery);
    viewer::ViewerSelection.Set(found.track, CurrentScenery);
    View.ViewCentreX = found.track->MapPoints()[2];
    View.ViewCentreY = found.track->MapPoints()[3];
    setWindowTitle(Q(viewer::TooLongCaption(found.distance)));
    // The focus moves to the button that shortens the track, and BuTrack15Click moves it back
    // after a change. The user can thus go from find to shorten to the next find by keyboard
    // alone.
    BuTrack15->setFocus();
  }
  DrawView(true);
}

void TFTeren::BuTrack15Click() {
  auto* t = dynamic_cast<SymTrack*>(viewer::SelectedTrack);
  if (!viewer::SelectedTrack) return;
  if (t) {
    const viewer::ShortenOutcome out = viewer::ShortenTrackTo15(*t);
    // The refusal and the change are separate answers. After a refusal without a change the focus
    // stays, so the search does not move on from a track that was not shortened.
    if (!out.refusal.empty()) Refused(out.refusal);
    if (out.changed) BuTrackLong->setFocus();
  }
  DrawView(true);
}

void TFTeren::PsucieProstychClick() { PsucieProstych->setChecked(!PsucieProstych->isChecked()); }
