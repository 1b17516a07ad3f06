// The "Automaty" menu of corrector options and the open file's configuration bits.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>

#include "editor/Feditor.h"
#include "editor/Fwarstwy.h"
#include "editor/Layers.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "store/Storewide.h"
#include "store/Vsfheader.h"

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }
// A null action or one without a Tag property gives 0, because an invalid QVariant converts to 0.
int TagOf(const QAction* a) { return a ? a->property("Tag").toInt() : 0; }

}  // namespace

// Warstwa must exist before this runs, since the first statement uses it. Option ticks are read
// from the option words here; the header-bit items start unticked and get their state from
// ShowConfigBits.
void TFEditor::BuildOptionsMenus() {
  // "Warstwa": the colouring of tracks and roads, and the layer window.
  Warstwa->addSeparator();
  Kolorowanie = Warstwa->addMenu(Q("Kolorowanie torów i dróg"_cp));
  // The position in this array is the mode number: it becomes the item's Tag, the index into
  // KoloryItems and the argument of SetColourMode, so reordering the captions changes what each
  // one selects.
  static const std::string_view kColourModes[editor::kColourModeCount] = {
      "Kolory wybrane dla warstw",
      "Kolory dla ortofotomapy",
      "Kolory grup",
      "Kolory wg środowiska (*)"_cp,
      "Kolory wg prędkości (*)"_cp,
      "Kolory ustawione dla podsypki (*)",
      "Kolory wg odcinków izolowanych (*)"_cp,
  };
  auto* modes = new QActionGroup(Kolorowanie);
  for (int m = 0; m < editor::kColourModeCount; ++m) {
    QAction* a = Kolorowanie->addAction(Q(kColourModes[m]));
    a->setCheckable(true);
    a->setActionGroup(modes);
    a->setProperty("Tag", m);
    connect(a, &QAction::triggered, this, [this, a] { KoloryClick(a); });
    KoloryItems[size_t(m)] = a;
  }
  Kolorowanie->addSeparator();
  mmUkryjOproczTorow = Kolorowanie->addAction(Q("Dla (*) ukryj wszystko oprócz torów"_cp));
  mmUkryjOproczTorow->setCheckable(true);
  mmUkryjOproczTorow->setChecked(true);
  // The item shows the rule in force; a click leaves it as it is.
  connect(mmUkryjOproczTorow, &QAction::triggered, this, [this] { mmUkryjOproczTorow->setChecked(true); });
  Warstwa->addAction(Q("Edycja własności"_cp), this, [this] { mmEdycja1Click(); });

  Automaty = menuBar()->addMenu(Q("Automaty"));
  ZapiszdoVSF1 = Automaty->addAction(Q("Zapisz ustawienia do VSF"));
  ZapiszdoVSF1->setProperty("Tag", 0);
  connect(ZapiszdoVSF1, &QAction::triggered, this, [this] { ZapiszdoVSF1Click(); });
  Automaty->addSeparator();
  for (const store::EditorOption& option : store::EditorOptions()) {
    // The code packs a field width above bit 8 and the first bit, 0 to 31, in the low five bits.
    const int width = option.code >> 8, first = option.code & 31;
    const int tag = width * 256 + first;
    if (width == 1) {
      QAction* a = Automaty->addAction(Q(option.caption));
      a->setCheckable(true);
      a->setProperty("Tag", tag);
      a->setChecked(store::OptionValue(tag, 0) != 0);
      connect(a, &QAction::triggered, this, [this, a] { mmAutomat1bitClickClick(a); });
      continue;
    }
    QMenu* parent = Automaty->addMenu(Q(option.caption));
    parent->menuAction()->setProperty("Tag", tag);
    auto* group = new QActionGroup(parent);
    for (const auto& [value, caption] : option.values) {
      QAction* a = parent->addAction(Q(caption));
      a->setCheckable(true);
      a->setActionGroup(group);
      // Three fields share one Tag: the value in the low byte, the first bit above it, the width
      // from bit 16. With width 2, first 5 and value 3 it is 131072 + 1280 + 3 = 132355. Values
      // must stay below 256 or they spill into the first-bit field.
      a->setProperty("Tag", value + width * 65536 + first * 256);
      a->setChecked(store::OptionValue(tag, 0) == value);
      connect(a, &QAction::triggered, this, [this, a] { mmAutomatWieleClick(a); });
    }
  }

  // Here the Tag is the bit mask itself, not a bit number; ConfigBitInvertClick and ShowConfigBits
  // apply it directly to the header word.
  auto bitItem = [this](QMenu* menu, std::string_view caption, int bit) {
    QAction* a = menu->addAction(Q(caption));
    a->setCheckable(true);
    a->setProperty("Tag", bit);
    connect(a, &QAction::triggered, this, [this, a] { ConfigBitInvertClick(a); });
    return a;
  };
  QMenu* line = menuBar()->addMenu(Q("Linia"));
  mmBezNazwyOK = bitItem(line, "Odcinki bez nazwy są OK"_cp, 0x20000);
  mmUnikalneWKomorce = bitItem(line, "Unikalność z kodem komórki"_cp, 0x40000);
  QMenu* scn = menuBar()->addMenu(Q("SCN"));
  mmPrzeliczWysPrzeedSCN = bitItem(scn, "Przelicz wysokość przed przesłaniem do SCN"_cp, 0x80000);
  mmZaokraglajKilometraz = scn->addAction(Q("Zaokrąglaj kilometraż torów do 1m"_cp));
  mmZaokraglajKilometraz->setCheckable(true);
  // This setting is a bit of option word 0, not of the file header, so it has its own handler
  // instead of going through bitItem.
  mmZaokraglajKilometraz->setChecked(store::OptionWords[0] & 0x1000);
  connect(mmZaokraglajKilometraz, &QAction::triggered, this, [this] { mmZaokraglajKilometrazClick(); });
}

// A checkable item has already changed its tick when the click arrives: the option follows it.
void TFEditor::mmAutomat1bitClickClick(QAction* item) {
  if (!item) return;
  store::SetOptionValue(TagOf(item), item->isChecked() ? 1 : 0);
}

void TFEditor::mmAutomatWieleClick(QAction* item) {
  if (!item) return;
  item->setChecked(true);
  const int tag = TagOf(item);
  // Shifting out the value byte leaves the same tag the parent submenu carries: 132355 >> 8 is
  // 517, or 2 * 256 + 5, and the low byte gives 3.
  store::SetOptionValue(tag >> 8, tag & 0xFF);
}

// Brings the ticks back in line with the option words. setChecked does not emit triggered, so no
// click handler runs and nothing is written back.
void TFEditor::RefreshOptionsMenu() {
  if (!Automaty) return;
  for (QAction* a : Automaty->actions()) {
    if (a->isSeparator()) continue;
    const int tag = TagOf(a);
    // Only one-bit options have exactly 1 above the low byte; the save item, with Tag 0 and no
    // submenu, falls through both branches.
    if (tag >> 8 == 1) {
      a->setChecked(store::OptionValue(tag, 0) != 0);
    } else if (QMenu* sub = a->menu()) {
      const int value = store::OptionValue(tag, 0);
      for (QAction* v : sub->actions()) v->setChecked((TagOf(v) & 0xFF) == value);
    }
  }
  if (mmZaokraglajKilometraz) mmZaokraglajKilometraz->setChecked(store::OptionWords[0] & 0x1000);
}

// Does nothing without a header. SaveOptionsRecord is given no store, so CurrentStore is pointed
// at this editor's Store first.
void TFEditor::ZapiszdoVSF1Click() {
  if (!Store.Header()) return;
  store::CurrentStoreScope scope;
  store::CurrentStore = &Store;
  store::SaveOptionsRecord(0);
}

void TFEditor::mmZaokraglajKilometrazClick() {
  store::OptionWords[0] ^= 0x1000u;
  // The tick is taken from the word after the flip, so the two agree even if they differed before
  // the click.
  mmZaokraglajKilometraz->setChecked(store::OptionWords[0] & 0x1000);
}

void TFEditor::ConfigBitInvertClick(QAction* item) {
  if (!item) return;
  store::VsfHeader* h = Store.Header();
  if (!h) {
    // Without a header there is nowhere to keep the bit, so the tick Qt has just changed is taken
    // back.
    item->setChecked(false);
    return;
  }
  const uint32_t bits = uint32_t(TagOf(item));
  if (item->isChecked())
    h->configurationBits |= bits;
  else
    h->configurationBits &= ~bits;
}

void TFEditor::KoloryClick(QAction* item) {
  if (!item) return;
  SetColourMode(TagOf(item), true);
}

void TFEditor::SetColourMode(int mode, bool repaint) {
  // A missing ChBoMap counts as unticked and a missing mmUkryjOproczTorow as ticked. The returned
  // mode, not the requested one, drives everything below, and it must be a valid KoloryItems
  // index.
  const int m = editor::ChangeColourMode(mode, ChBoMap && ChBoMap->isChecked(),
                                         !mmUkryjOproczTorow || mmUkryjOproczTorow->isChecked(),
                                         Paint.VisibleLayers, SavedVisibleLayers);
  Paint.ColourMode = m;
  Paint.GroupColouring = m == editor::kColourModeGroups;
  if (KoloryItems[size_t(m)]) KoloryItems[size_t(m)]->setChecked(true);
  if (repaint) DrawMap();
}

void TFEditor::mmEdycja1Click() {
  TFWarstwy* window = LayersWindow(this);
  window->Store = &Store;
  window->show();
  window->raise();
}

void TFEditor::ShowConfigBits() {
  const store::VsfHeader* h = Store.Header();
  // With no header the word is 0, which clears all three ticks.
  const uint32_t word = h ? h->configurationBits.Get() : 0;
  for (QAction* a : {mmBezNazwyOK, mmUnikalneWKomorce, mmPrzeliczWysPrzeedSCN})
    if (a) a->setChecked(word & uint32_t(TagOf(a)));
}
