/*
 * Shows sixteen layer groups with their object counts and lets the user edit one layer's name and
 * two colours. Showing the window counts the objects; a click on a group lists its sixteen layers,
 * and a click on a layer fills the edit fields and enables saving. Saving writes the layer,
 * recounts, rebuilds the list and closes the window. These steps share the counts, the record slot
 * and the current rows of both lists, from which the layer number is made. Without a store the
 * layer list stays empty and nothing is saved.
 */
#include "editor/Fwarstwy.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/Layerconfig.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Language.h"
#include "store/Binclass.h"
#include "store/Binman.h"

// Set by the constructor and cleared by the destructor; LayersWindow reuses the window it points
// to.
TFWarstwy* FWarstwy = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FWarstwy as it was.
namespace {
// The constant itself is not read; it exists so that its initialiser performs the registration at
// program start.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FWarstwy", [] { return MadeKeeping(FWarstwy); });
}  // namespace

namespace {

QString Q(std::string_view text) { return plat::QStringFromCp1250(text); }
std::string Text(const QLineEdit* e) { return plat::Cp1250FromQString(e->text()); }

}  // namespace

TFWarstwy::TFWarstwy(QWidget* parent)
    : QWidget(parent, Qt::Window), counts_(std::make_unique<editor::LayerCounts>()) {
  FWarstwy = this;
  setObjectName("FWarstwy");
  TranslateWhenShown(this);
  setWindowTitle(Q("Konfiguracja warstw edytora VSF"));
  auto* layout = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  layout->addLayout(lists, 1);

  LiBoWarswtwy = new QListWidget(this);
  LiBoWarswtwy->setObjectName("LiBoWarswtwy");
  for (std::string_view item : editor::LayerGroupItems()) LiBoWarswtwy->addItem(Q(item));
  MeLiczniki1 = new QPlainTextEdit(this);
  MeLiczniki1->setObjectName("MeLiczniki1");
  MeLiczniki1->setReadOnly(true);
  MeLiczniki1->setLineWrapMode(QPlainTextEdit::NoWrap);
  MeLiczniki1->setMaximumWidth(90);
  LiBoWarswtwa = new QListWidget(this);
  LiBoWarswtwa->setObjectName("LiBoWarswtwa");
  lists->addWidget(LiBoWarswtwy, 2);
  lists->addWidget(MeLiczniki1, 1);
  lists->addWidget(LiBoWarswtwa, 4);

  auto* edits = new QFormLayout;
  layout->addLayout(edits);
  auto edit = [this, edits](const char* name, std::string_view label) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    edits->addRow(Q(label), e);
    return e;
  };
  EdNazwa = edit("EdNazwa", "Nazwa warstwy");
  EdColor1 = edit("EdColor1", "Kolor 1 warstwy");
  EdColor2 = edit("EdColor2", "Kolor 2 warstwy");
  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  Button1 = new QPushButton(Q("Policz obiekty"), this);
  Button1->setObjectName("Button1");
  // Hidden, but its handler still does the counting: FormShow and BuZapiszClick call it directly.
  Button1->hide();
  BuZapisz = new QPushButton(Q("Zapisz"), this);
  BuZapisz->setObjectName("BuZapisz");
  BuZapisz->setEnabled(false);
  SetGreyReason(BuZapisz, "Najpierw wybierz warstwę z listy."_cp);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(BuZapisz);

  // The statistics pages are kept for the counts over time; nothing fills them yet.
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  // Created without a parent; addTab hands the ownership to the tab widget.
  MeLiczniki2 = new QPlainTextEdit;
  MeLiczniki2->setObjectName("MeLiczniki2");
  PageControl1->addTab(MeLiczniki2, Q("Liczba obiektów w czasie"_cp));
  PageControl1->addTab(new QWidget, Q("Procent obiektów w czasie"_cp));
  PageControl1->addTab(new QWidget, Q("Liczenie i zapis statystyk"));
  PageControl1->hide();
  layout->addWidget(PageControl1);

  const QString empty(15, QChar('\n'));  // 16 empty lines
  MeLiczniki1->setPlainText(empty);
  MeLiczniki2->setPlainText(empty);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // itemClicked comes from the user's click and not from setCurrentRow, so code can move the
  // selection without running these handlers.
  connect(LiBoWarswtwy, &QListWidget::itemClicked, this, [this] { LiBoWarswtwyClick(); });
  connect(LiBoWarswtwa, &QListWidget::itemClicked, this, [this] { LiBoWarswtwaClick(); });
  connect(BuZapisz, &QPushButton::clicked, this, [this] { BuZapiszClick(); });
  resize(620, 420);
}

TFWarstwy::~TFWarstwy() {
  // Another window may be the registered one, for example while a new one is made for a language,
  // and its pointer must survive this destructor.
  if (FWarstwy == this) FWarstwy = nullptr;
}

void TFWarstwy::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, such as a restore after minimising. Only
  // a show made by the program triggers a new count.
  if (!event->spontaneous()) FormShow();
}

void TFWarstwy::FormShow() { Button1Click(); }

void TFWarstwy::Button1Click() {
  *counts_ = editor::LayerCounts{};
  if (Store) {
    store::CurrentStoreScope scope;
    store::CurrentStore = Store;
    editor::CountLayers(*counts_);
  }
  QStringList lines;
  // The counts were reset above, so without a store the sixteen lines are still written, from
  // empty counts.
  for (int g = 0; g < 16; ++g) lines << Q(editor::GroupCountLine(*counts_, g));
  MeLiczniki1->setPlainText(lines.join('\n'));
  MeLiczniki1->setVisible(true);
}

// Layer numbers are group times 16 plus row: group 3, row 5 gives 53, or 0x35. Since the rebuilt
// list has no chosen layer, the fields are emptied and saving is disabled.
void TFWarstwy::LiBoWarswtwyClick() {
  const int g = LiBoWarswtwy->currentRow();
  if (g < 0 || g > 15) return;
  store::BuildLayerNames();
  LiBoWarswtwa->clear();
  if (Store) {
    store::CurrentStoreScope scope;
    store::CurrentStore = Store;
    for (int i = 0; i < 16; ++i)
      LiBoWarswtwa->addItem(Q(editor::LayerListItem(*Store, g * 16 + i, *counts_)));
  }
  EdNazwa->clear();
  EdColor1->clear();
  EdColor2->clear();
  BuZapisz->setEnabled(false);
}

void TFWarstwy::LiBoWarswtwaClick() {
  const int g = LiBoWarswtwy->currentRow(), i = LiBoWarswtwa->currentRow();
  if (!Store || g < 0 || g > 15 || i < 0 || i > 15) return;
  const editor::LayerEdits e = editor::EditsForLayer(*Store, g * 16 + i);
  // Kept for BuZapiszClick, which passes it to SaveLayer to say which record the shown values came
  // from.
  recordSlot_ = e.slot;
  EdNazwa->setText(Q(e.name));
  EdColor1->setText(Q(e.colour1));
  EdColor2->setText(Q(e.colour2));
  BuZapisz->setEnabled(true);
}

void TFWarstwy::BuZapiszClick() {
  const int g = LiBoWarswtwy->currentRow(), i = LiBoWarswtwa->currentRow();
  if (!Store || !BuZapisz->isEnabled() || g < 0 || g > 15 || i < 0 || i > 15) return;
  {
    store::CurrentStoreScope scope;
    store::CurrentStore = Store;
    recordSlot_ =
        editor::SaveLayer(*Store, g * 16 + i, recordSlot_, Text(EdNazwa), Text(EdColor1), Text(EdColor2));
  }
  // The map takes the colour at its next repaint.
  store::RepaintNeeded = true;
  // The order matters: the recount comes first because the list texts use the counts. The rebuild
  // clears the list, so the row read at the start is set again afterwards.
  Button1Click();
  LiBoWarswtwyClick();
  LiBoWarswtwa->setCurrentRow(i);
  close();
}

// The owner matters only when a window is created; an existing one keeps its parent. Showing the
// window is left to the caller.
TFWarstwy* LayersWindow(QWidget* owner) { return FWarstwy ? FWarstwy : new TFWarstwy(owner); }
