// The editor window's signal list and signal tools, signs and plates on poles, hectometre posts
// and the provisional catenary repairs: the "Sygnały" tab, the buttons on "Inne", their menu
// items, and what the plain tools (Signals, Signs, Netrepairs) ask of the window.
#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/Feditor.h"
#include "editor/Netrepairs.h"
#include "editor/Signals.h"
#include "editor/Signs.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "store/Binman.h"

using store::VsfRecord;

namespace {

// Captions and outcome texts here are CP1250 bytes, so they pass through this before Qt gets them.
// Literals with Polish letters carry the _cp suffix.
QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }

// Finds a top-level menu by its visible title, so builders that name the same menu share one.
// Mnemonic marks are dropped before comparing, so "&Dodaj" matches "Dodaj"; text() returns a copy,
// and the action keeps its mark. With no match the menu is added at the end of the bar.
QMenu* MenuOf(QMenuBar* bar, const QString& title) {
  for (QAction* a : bar->actions())
    if (a->menu() && a->text().remove('&') == title) return a->menu();
  return bar->addMenu(title);
}

// Works as MenuOf does, one level down. The object name is given only to a submenu made here; one
// that is found keeps the name it has. Both the menu and its action get the name, so a lookup by
// object name can reach either.
QMenu* SubmenuOf(QMenu* menu, const QString& title, const char* name) {
  for (QAction* a : menu->actions())
    if (a->menu() && a->text().remove('&') == title) return a->menu();
  QMenu* sub = menu->addMenu(title);
  sub->setObjectName(name);
  sub->menuAction()->setObjectName(name);
  return sub;
}

// Carries out what a plain tool asks of the window.
void Apply(TFEditor& e, const editor::SignalOutcome& o) {
  // The line is selected before the refusal is looked at, so a tool can refuse and still show
  // which line it means.
  if (o.line) e.ShowSelection(o.line);
  // A refusal ends the handling: no point is shown, nothing is redrawn and the title stays as it
  // was.
  if (!o.refusal.empty()) {
    e.ReportNotDone(o.refusal, o.offender);
    return;
  }
  if (o.point) e.ShowPointObject(o.point);
  // layerTag is a bit number while EditLayer holds the mask, so tag 3 is compared as 8. A negative
  // tag asks for no layer change, and testing it first keeps it out of the shift. When the layer
  // does change, the repaint flag is not consulted, which avoids drawing twice.
  if (o.layerTag >= 0 && e.Paint.EditLayer != (1u << o.layerTag))
    e.WarstwaClick(o.layerTag);  // repaints
  else if (o.repaint)
    e.DrawMap();
  if (!o.caption.empty()) e.setWindowTitle(Q(o.caption));
}

// A list item holds a record id rather than a pointer, and the id is looked up again at each use.
// The result is null for no item, a failed lookup, an empty record or one whose layer is not 0x90,
// so callers need only a null test. They set store::CurrentStore first.
VsfRecord* ItemRecord(QListWidgetItem* item) {
  if (!item) return nullptr;
  VsfRecord* r = store::RecordById(item->data(Qt::UserRole).toUInt());
  return r && r->count >= 1 && r->Layer() == 0x90 ? r : nullptr;
}

}  // namespace

void TFEditor::BuildSignalTools() {
  // "Sygnały": the signal list moves here from "Inne".
  TaShSignal = new QWidget(PageControl);
  TaShSignal->setObjectName("TaShSignal");
  auto* page = new QVBoxLayout(TaShSignal);
  ChBoSignN = new QCheckBox(Q("Tylko nie przypisane do toru"), TaShSignal);
  ChBoSignN->setObjectName("ChBoSignN");
  page->addWidget(ChBoSignN);
  connect(ChBoSignN, &QCheckBox::clicked, this, [this] { ChBoSignNClick(); });
  // The list may already exist on another page; it is then kept, and addWidget below gives it this
  // tab as its parent.
  if (!LiBoSignal) {
    LiBoSignal = new QListWidget(TaShSignal);
    LiBoSignal->setObjectName("LiBoSignal");
  }
  // Lifts any height limit the list had before, so that the stretch factor of 1 can let it fill
  // the tab.
  LiBoSignal->setMaximumHeight(QWIDGETSIZE_MAX);
  page->addWidget(LiBoSignal, 1);
  connect(LiBoSignal, &QListWidget::itemDoubleClicked, this, [this] { LiBoSignalDblClick(); });
  // Stores the new button in the member passed by reference and also returns it, so one expression
  // can both create it and put it in a layout. The click handlers must capture only what outlives
  // this function, which is why they capture this.
  auto button = [&](QPushButton*& b, QWidget* parent, const char* name, std::string_view caption,
                    auto click) {
    b = new QPushButton(Q(caption), parent);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, click);
    return b;
  };
  page->addWidget(button(BuPosAssign, TaShSignal, "BuPosAssign", "Przypisz do zaznaczonego toru",
                         [this] { BuPosAssignClick(); }));
  page->addWidget(
      button(BuSignProp, TaShSignal, "BuSignProp", "Własności"_cp, [this] { BuProperClick(BuSignProp); }));
  page->addWidget(button(Button5, TaShSignal, "Button5", "Ustaw na mapie", [this] { Button5Click(); }));
  PageControl->addTab(TaShSignal, Q("Sygnały"_cp));
  // The list is filled when its tab is first shown, not while the window is being built.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) {
    if (PageControl->widget(i) == TaShSignal) TaShSignalShow();
  });

  // "Inne": signs on poles, the plate and the search for an unglued sign.
  if (TabInne && TabInne->layout()) {
    auto* row = new QWidget(TabInne);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(button(BuW13, row, "BuW13", "W13", [this] { DodajDoSlupa(13); }));
    BuW13->setProperty("Tag", 13);
    rowLayout->addWidget(button(Button17, row, "Button17", "W6a", [this] { DodajDoSlupa(6); }));
    Button17->setProperty("Tag", 6);
    rowLayout->addWidget(button(Button26, row, "Button26", "hm", [this] { Button26Click(); }));
    Button26->setToolTip(Q("Dodaje albo usuwa tabliczkę hektometrową na słupie."_cp));
    rowLayout->addWidget(button(Button25, row, "Button25", "Ws.", [this] { Button25Click(); }));
    Button25->setToolTip(Q("Szukaj nieprzyklejonego wskaźnika."_cp));
    auto* other = qobject_cast<QVBoxLayout*>(TabInne->layout());
    // The row goes in before the last item of the layout. In an empty layout the index is -1,
    // which Qt takes as "append". A layout of another kind has no insertWidget to rely on, so
    // there the row is simply added last.
    if (other)
      other->insertWidget(other->count() - 1, row);
    else
      TabInne->layout()->addWidget(row);
  }

  // Makes a menu item whose object name matches its member. A tag of 0 means no "Tag" property is
  // set; the handlers get their number from the lambda, not from that property.
  auto item = [this](QMenu* menu, const char* name, std::string_view caption, int tag, auto handler) {
    QAction* a = menu->addAction(Q(caption));
    a->setObjectName(name);
    if (tag) a->setProperty("Tag", tag);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  QMenuBar* bar = menuBar();
  QMenu* point = MenuOf(bar, Q("Punktowy"));
  mmPosAssign =
      item(point, "mmPosAssign", "Przypisz do zaznaczonego toru", 0, [this] { BuPosAssignClick(); });

  QMenu* add = MenuOf(bar, Q("Dodaj"));
  DosupaW6a1 = item(add, "DosupaW6a1", "Do słupa: W6a"_cp, 6, [this] { DodajDoSlupa(6); });
  DosupaW132 = item(add, "DosupaW132", "Do słupa: W13 (pojedynczy)"_cp, 13, [this] { DodajDoSlupa(13); });
  DosupaW131 = item(add, "DosupaW131", "Do słupa: W13p (podwójny)"_cp, 113, [this] { DodajDoSlupa(113); });
  // DodajSHP and DodajW11p share one handler, which tells them apart by the action it is given.
  // The lambda reads the member when triggered, by which time this assignment is done.
  DodajSHP = item(add, "DodajSHP", "Do sygnalizatora: rezonator 200m wcześniej"_cp, 0,
                  [this] { DodajW11pClick(DodajSHP); });
  DodajW11p = item(add, "DodajW11p", "Do TOP:  W11p + rezonator", 0, [this] { DodajW11pClick(DodajW11p); });
  DodajW11_3 = item(add, "DodajW11_3", "Do sygnalizatora: 3 × W11a + rezonator"_cp, 0,
                    [this] { DodajW11_3Click(DodajW11_3); });
  DodajW11_4 = item(add, "DodajW11_4", "Do sygnalizatora: 4 × W11a + rezonator"_cp, 0,
                    [this] { DodajW11_3Click(DodajW11_4); });

  // Uses the gradeline menu if the window already holds one; otherwise it is looked up by title or
  // created.
  QMenu* gradeline = Niweleta ? Niweleta : MenuOf(bar, Q("Niweleta"));
  mmnTabliczki = item(gradeline, "mmnTabliczki", "Dodaj tabliczki hektometrowe na słupach"_cp, 0,
                      [this] { mmnTabliczkiClick(); });
  Ususupkihektometrowezodcinkaniwelety1 = item(gradeline, "Ususupkihektometrowezodcinkaniwelety1",
                                               "Usuń słupki hektometrowe z odcinka niwelety"_cp, 0,
                                               [this] { Ususupkihektometrowezodcinkaniwelety1Click(); });

  QMenu* operations = MenuOf(bar, Q("Operacje"));
  WyminaW13 = item(operations, "WyminaW13", "Wymina W13 na W13-n gdy hm", 0, [this] { WyminaW13Click(); });
  Slupki1 = item(operations, "Slupki1", "Przelicz słupki hm na -0.68m (wytyczne 2019)"_cp, 0,
                 [this] { Slupki1Click(); });
  Uzupelnijslupki1 = item(operations, "Uzupelnijslupki1", "Kopiuj wpis słupka, gdzie ich brakuje"_cp, 0,
                          [this] { Uzupelnijslupki1Click(); });
  QMenu* once = SubmenuOf(operations, Q("Porządkujace — jednorazowe"_cp), "Porzadkujacejednorazowe1");
  Sygnalizacjana225 = item(once, "Sygnalizacjana225", "Sygnalizacja na 2.25 od toru i 0.78 w dół"_cp, 0,
                           [this] { Sygnalizacjana225Click(); });
  TOPdotypu4sygnaw1 = item(once, "TOPdotypu4sygnaw1", "Przełóż TOP do typu 4 sygnałów"_cp, 0,
                           [this] { TOPdotypu4sygnaw1Click(); });
  Prowizorycznepoprawkisieci1 =
      SubmenuOf(operations, Q("Prowizoryczne poprawki sieci"), "Prowizorycznepoprawkisieci1");
  QMenu* net = Prowizorycznepoprawkisieci1;
  using E = TFEditor;
  // One row per repair item, in menu order. A new repair needs a row here and a member function
  // without parameters.
  const struct {
    const char* name;
    std::string_view caption;
    void (E::*handler)();
  } repairs[] = {
      {"Informacja1", "Informacja", &E::Informacja1Click},
      {"Resetujsupy1", "Resetuj typy słupów (0x8F na 0x80)"_cp, &E::Resetujsupy1Click},
      {"Odwrocslupomflage1", "Odwróć słupom flagę wysokości sieci"_cp, &E::Odwrocslupomflage1Click},
      {"mmLatarniedo0x8F", "Przełóż latarnie do warstwy 0x8E"_cp, &E::mmLatarniedo0x8FClick},
      {"Bramkidowarstwy1", "Bramki do warstwy 0xA8 i 0xA9", &E::Bramkidowarstwy1Click},
      {"Naprawwysignikikrzyzowe1", "Napraw wysięgniki krzyżowe"_cp, &E::Naprawwysignikikrzyzowe1Click},
      {"Naprawkotwienianasupachpodwjnych1", "Napraw kotwienia na słupach podwójnych"_cp,
       &E::Naprawkotwienianasupachpodwjnych1Click},
      {"Powiazania1", "Uzupełnij powiazania z torami"_cp, &E::Powiazania1Click},
      {"RozdzielPodwojne1", "Rozdziel podwójny słup na dwa"_cp, &E::RozdzielPodwojne1Click},
      {"Delikatnieprzyklej1", "Delikatnie przyklej zwisy do bramek", &E::Delikatnieprzyklej1Click},
  };
  for (const auto& r : repairs) {
    // The table is local to this function, so the lambda keeps its own copy of the member pointer
    // instead of a reference to the row.
    auto handler = r.handler;
    item(net, r.name, r.caption, 0, [this, handler] { (this->*handler)(); });
  }
}

// ---- the signal list ----

void TFEditor::TaShSignalShow() {
  // A list that has rows is left alone, so coming back to the tab keeps its selection and edited
  // texts. An empty one is filled again at each showing.
  if (LiBoSignal && LiBoSignal->count() == 0) ChBoSignNClick();
}

void TFEditor::ChBoSignNClick() {
  if (!LiBoSignal) return;
  // The plain tools are not handed a store, so CurrentStore is pointed at this window's Store
  // before they are called. New handlers must keep this order.
  store::CurrentStore = &Store;
  LiBoSignal->clear();
  // Sorting was switched off at the end of the previous fill, so it has to be switched on again
  // for the new items to be placed in order.
  LiBoSignal->setSortingEnabled(true);
  for (const editor::SignalListItem& s : editor::SignalList(ChBoSignN && ChBoSignN->isChecked())) {
    auto* item = new QListWidgetItem(Q(s.text));
    item->setData(Qt::UserRole, QVariant::fromValue(store::IdOfRecord(s.record)));
    LiBoSignal->addItem(item);
  }
  // Later edits of an item keep its place.
  LiBoSignal->setSortingEnabled(false);
}

// Makes the row of the given signal current, filling the list first if it is empty. Rows are
// matched by record id, not by text. If the signal has no row, for example because the check box
// filters it out, the current row stays as it was.
void TFEditor::ChooseInSignalList(VsfRecord* signal) {
  if (!LiBoSignal || !signal) return;
  if (LiBoSignal->count() == 0) ChBoSignNClick();
  const uint32_t id = store::IdOfRecord(signal);
  for (int i = 0; i < LiBoSignal->count(); ++i)
    if (LiBoSignal->item(i)->data(Qt::UserRole).toUInt() == id) {
      LiBoSignal->setCurrentRow(i);
      return;
    }
}

void TFEditor::LiBoSignalDblClick() {
  store::CurrentStore = &Store;
  VsfRecord* r = ItemRecord(LiBoSignal ? LiBoSignal->currentItem() : nullptr);
  if (!r) return;
  ShowPointObject(r);
  // EditLayer is compared with the layer's mask, while WarstwaClick takes its item number; the two
  // constants are not interchangeable. The map is drawn directly only when the layer is already
  // the right one.
  if (Paint.EditLayer == editor::kLayerSignals)
    DrawMap();
  else
    WarstwaClick(editor::kLayerItemSignals);
}

void TFEditor::Button5Click() {
  store::CurrentStore = &Store;
  VsfRecord* r = ItemRecord(LiBoSignal ? LiBoSignal->currentItem() : nullptr);
  if (!r) return;
  // Nothing is moved yet. The listed signal becomes the selected point and PendingAction is armed,
  // so the placing is left to a later step.
  Paint.SelectedPoint = r;
  PendingAction = 6;
}

void TFEditor::BuPosAssignClick() {
  store::CurrentStore = &Store;
  VsfRecord* point = Paint.SelectedPoint;
  if (!point) return;
  QListWidgetItem* item = LiBoSignal ? LiBoSignal->currentItem() : nullptr;
  VsfRecord* listed = ItemRecord(item);
  std::string trackText;
  // The selected line and the listed signal may both be null here; only the point is checked
  // beforehand. The outcome is handled below rather than by Apply, because the list row has to be
  // updated too.
  const editor::SignalOutcome o = editor::AssignToTrack(point, Paint.Selected, listed, &trackText);
  if (o.line) ShowSelection(o.line);
  // Without a repaint request the row, the shown point and the layer are left alone, though a line
  // that was returned has already been selected.
  if (!o.repaint) return;
  if (store::IsSignalOfType(point, -1) && item && listed) {
    QString text = item->text();
    const int eq = text.indexOf('=');
    // Everything from the first "=" on is replaced, so assigning again does not pile up track
    // texts: with "34" as the new text, both "A=12" and "A" become "A=34".
    item->setText((eq >= 0 ? text.left(eq) : text) + "=" + Q(trackText));
  }
  ShowPointObject(store::IsSignalOfType(point, -1) ? o.point : nullptr);
  if (o.layerTag >= 0 && Paint.EditLayer != (1u << o.layerTag))
    WarstwaClick(o.layerTag);
  else
    DrawMap();
}

// Each press continues from the slot found last, kept in SearchIndex. If 40 is found, the next
// press searches on from 40. A result of 0 means nothing more was found and resets the index, so
// the following press starts over. The signal layer is switched on even when the search finds
// nothing.
void TFEditor::Button25Click() {
  store::CurrentStore = &Store;
  if (Paint.EditLayer != editor::kLayerSignals) WarstwaClick(editor::kLayerItemSignals);
  const int n = editor::NextUngluedSign(SearchIndex);
  if (n == 0) {
    SearchIndex = 0;
    return;
  }
  SearchIndex = n;
  VsfRecord* r = Store.SlotAt(n);
  View.ViewCentreX = r->Control1().x;
  View.ViewCentreY = r->Control1().y;
  ShowPointObject(r);
  // A zoom shift above 11 is brought to 11 through the zoom list, so list and view agree: 13
  // becomes 11, while 9 stays 9 and only needs a redraw.
  if (View.ZoomShift > 11) {
    LiBoZoom->setCurrentRow(editor::MapView::ZoomIndexOf(11));
    LiBoZoomClick();
  } else {
    DrawMap();
  }
}

void TFEditor::Sygnalizacjana225Click() {
  store::CurrentStore = &Store;
  editor::OffsetRule225();
  DrawMap();
}

void TFEditor::TOPdotypu4sygnaw1Click() {
  store::CurrentStore = &Store;
  // Only the caption of the outcome is used; the map is not redrawn.
  setWindowTitle(Q(editor::RenumberLevelCrossings().caption));
}

// ---- signs, boards and hectometre posts ----

void TFEditor::DodajDoSlupa(int tag) {
  store::CurrentStore = &Store;
  // The selected point is passed on even when null, so this handler relies on the tool to deal
  // with a missing selection. The tool finishes its work before Apply touches the window.
  Apply(*this, editor::AddSignToPole(Paint.SelectedPoint, tag));
}

void TFEditor::DodajW11pClick(QAction* sender) {
  store::CurrentStore = &Store;
  // Any sender other than DodajSHP gets the W11p set, so another item wired to this handler would
  // need its own case.
  const auto set = sender == DodajSHP ? editor::BoardSet::Resonator : editor::BoardSet::W11pResonator;
  Apply(*this, editor::AddBoardsBeforeSignal(Paint.SelectedPoint, set));
}

void TFEditor::DodajW11_3Click(QAction* sender) {
  store::CurrentStore = &Store;
  // Four boards are chosen only for DodajW11_4; every other sender gives three.
  const auto set = sender == DodajW11_4 ? editor::BoardSet::FourW11a : editor::BoardSet::ThreeW11a;
  Apply(*this, editor::AddBoardsBeforeSignal(Paint.SelectedPoint, set));
}

void TFEditor::WyminaW13Click() {
  store::CurrentStore = &Store;
  setWindowTitle(Q(editor::SwapW13WherePlate().caption));
}

void TFEditor::mmnTabliczkiClick() {
  store::CurrentStore = &Store;
  Apply(*this, editor::HectometrePlates(Paint.Selected));
}

void TFEditor::Button26Click() {
  store::CurrentStore = &Store;
  // Both the selected line and the selected point are handed over, and the tool decides which one
  // to act on.
  Apply(*this, editor::TogglePlateOrPost(Paint.Selected, Paint.SelectedPoint));
}

void TFEditor::Ususupkihektometrowezodcinkaniwelety1Click() {
  store::CurrentStore = &Store;
  Apply(*this, editor::RemovePostsFromGradeline(Paint.Selected));
}

void TFEditor::Slupki1Click() {
  store::CurrentStore = &Store;
  setWindowTitle(Q(editor::RebasePosts().caption));
}

void TFEditor::Uzupelnijslupki1Click() {
  store::CurrentStore = &Store;
  Apply(*this, editor::CopyPostDefinition(Paint.Selected));
}

// ---- provisional catenary repairs ----

void TFEditor::Informacja1Click() {
  // Only shows text, so unlike the repairs below it does not set CurrentStore.
  plat::ShowMessage(editor::NetRepairsInfoText(), editor::NetRepairsInfoCaption(),
                    plat::AskIcon::Information);
}

void TFEditor::Resetujsupy1Click() {
  store::CurrentStore = &Store;
  Apply(*this, editor::ResetPoleTypes());
}

void TFEditor::Odwrocslupomflage1Click() {
  store::CurrentStore = &Store;
  Apply(*this, editor::FlipWireHeightLock());
}

void TFEditor::mmLatarniedo0x8FClick() {
  store::CurrentStore = &Store;
  Apply(*this, editor::LampsToOwnLayer());
}

void TFEditor::Bramkidowarstwy1Click() {
  store::CurrentStore = &Store;
  Apply(*this, editor::GantriesToOwnLayers());
}

void TFEditor::Naprawwysignikikrzyzowe1Click() {
  store::CurrentStore = &Store;
  Apply(*this, editor::RepairCrossBrackets());
}

void TFEditor::Naprawkotwienianasupachpodwjnych1Click() {
  store::CurrentStore = &Store;
  Apply(*this, editor::RepairDoublePoleAnchoring());
}

void TFEditor::Powiazania1Click() {
  store::CurrentStore = &Store;
  Apply(*this, editor::CompleteTrackLinks());
}

void TFEditor::RozdzielPodwojne1Click() {
  store::CurrentStore = &Store;
  // The one repair that is given the selected point; the others here take no argument and so do
  // not depend on the selection.
  Apply(*this, editor::SplitDoublePole(Paint.SelectedPoint));
}

void TFEditor::Delikatnieprzyklej1Click() {
  store::CurrentStore = &Store;
  Apply(*this, editor::GentlyGlueDroppers());
}
