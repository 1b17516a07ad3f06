// The debugger page's generators and forms: line blocks ("Blokady"), the timetable editor and
// the entry form of a named entry of the loaded scenery.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "launcher/Fmain.h"
#include "launcher/Lineblocks.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "shell/Formbuild.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Numberedit.h"

namespace {

using launcher_form::Named;
using launcher_form::T;

}  // namespace

// Builds the tools page and the line block page inside the debugger page, then connects their
// buttons. PageControl3 must exist before its pages, and debugLayout must already belong to the
// debugger page's layout.
void TFMain::SetupDebuggerTools(QVBoxLayout* debugLayout) {
  PageControl3 = Named(new QTabWidget(TabShDebugger), "PageControl3");
  debugLayout->addWidget(PageControl3, 1);

  TabShNarzedzia = Named(new QWidget(PageControl3), "TabShNarzedzia");
  PageControl3->addTab(TabShNarzedzia, T("Narzędzia"_cp));
  auto* tools = new QVBoxLayout(TabShNarzedzia);
  Button32 = Named(new QPushButton(T("Edytor rozkładów"_cp), TabShNarzedzia), "Button32");
  tools->addWidget(Button32);
  Button26 = Named(new QPushButton(T("Generator skryptów sterujących"_cp), TabShNarzedzia), "Button26");
  // Starts grey, like the entry form button below: both need a loaded scenery, and their handlers
  // return without one.
  Button26->setEnabled(false);
  tools->addWidget(Button26);
  auto* entryRow = new QHBoxLayout();
  entryRow->addWidget(Named(new QLabel(T("Nazwa wpisu (np. toru):"_cp), TabShNarzedzia), "LabelEntryName"));
  EdEntryName = Named(new QLineEdit(TabShNarzedzia), "EdEntryName");
  entryRow->addWidget(EdEntryName, 1);
  BuEditItem = Named(new QPushButton(T("Formularz edycyjny"_cp), TabShNarzedzia), "BuEditItem");
  BuEditItem->setEnabled(false);
  entryRow->addWidget(BuEditItem);
  tools->addLayout(entryRow);
  tools->addStretch(1);

  TabShBlokady = Named(new QWidget(PageControl3), "TabShBlokady");
  PageControl3->addTab(TabShBlokady, "Blokady");
  auto* blocks = new QVBoxLayout(TabShBlokady);
  blocks->addWidget(Named(new QLabel(T("Generator blokad liniowych."_cp), TabShBlokady), "LabelBloLin"));
  auto* posts = new QHBoxLayout();
  posts->addWidget(Named(new QLabel(T("Posterunki w kolejności  wzrostu kilomentażu: Od"_cp), TabShBlokady),
                         "LabelBloLinOd"));
  EdBloLinOd = Named(new QLineEdit("Lis", TabShBlokady), "EdBloLinOd");
  posts->addWidget(EdBloLinOd);
  posts->addWidget(Named(new QLabel("do", TabShBlokady), "LabelBloLinDo"));
  EdBloLinDo = Named(new QLineEdit("Kwc", TabShBlokady), "EdBloLinDo");
  posts->addWidget(EdBloLinDo);
  // Filled in before textChanged is connected, so EdBloLinToryChange does not run for this value
  // and the generate button starts enabled.
  EdBloLinTory = Named(new QLineEdit("2", TabShBlokady), "EdBloLinTory");
  EdBloLinTory->setMaximumWidth(48);
  posts->addWidget(EdBloLinTory);
  posts->addWidget(Named(new QLabel(T("torów"_cp), TabShBlokady), "LabelBloLinTory"));
  posts->addStretch(1);
  blocks->addLayout(posts);
  auto* boxes = new QGridLayout();
  ChBoBloLinKoment =
      Named(new QCheckBox(T("Dodaj komentarze do wpisów"_cp), TabShBlokady), "ChBoBloLinKoment");
  ChBoBloLinKoment->setChecked(true);
  ChBoBloLinSBL = Named(new QCheckBox("SBL", TabShBlokady), "ChBoBloLinSBL");
  ChBoSpacje = Named(new QCheckBox("Spacje", TabShBlokady), "ChBoSpacje");
  ChBoSpacje->setChecked(true);
  ChBoBloLinKierunek =
      Named(new QCheckBox(T("Eventy ustawienia kierunku: Od>Do oraz Do>Od"_cp), TabShBlokady),
            "ChBoBloLinKierunek");
  boxes->addWidget(ChBoBloLinKoment, 0, 0);
  boxes->addWidget(ChBoBloLinSBL, 0, 1);
  boxes->addWidget(ChBoSpacje, 1, 0);
  boxes->addWidget(ChBoBloLinKierunek, 1, 1);
  blocks->addLayout(boxes);
  auto* buttons = new QHBoxLayout();
  BuBloLinGeneruj = Named(new QPushButton("Generuj", TabShBlokady), "BuBloLinGeneruj");
  buttons->addWidget(BuBloLinGeneruj);
  Button27 = Named(new QPushButton("Do schowka", TabShBlokady), "Button27");
  // Grey until BuBloLinGenerujClick has put some text in the box.
  Button27->setEnabled(false);
  buttons->addWidget(Button27);
  buttons->addStretch(1);
  blocks->addLayout(buttons);
  blocks->addWidget(
      Named(new QLabel(T("Skopiuj poniższe do pliku CTR zawierającego blokady liniowe:"_cp), TabShBlokady),
            "LabelBloLinText"));
  MeBloLinText = Named(new QPlainTextEdit(TabShBlokady), "MeBloLinText");
  // The text is there to be copied, not edited. Without wrapping, each generated line takes one
  // row, just as it will stand in the file.
  MeBloLinText->setReadOnly(true);
  MeBloLinText->setLineWrapMode(QPlainTextEdit::NoWrap);
  MeBloLinText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  blocks->addWidget(MeBloLinText, 1);

  connect(BuBloLinGeneruj, &QPushButton::clicked, this, [this] { BuBloLinGenerujClick(); });
  // "Do schowka" puts the generated lines on the clipboard, with the line ends of the CTR files.
  connect(Button27, &QPushButton::clicked, this, [this] {
    // The text box gives bare "\n" between its lines, so the replacement below cannot double a
    // "\r". It works on a copy, and the box keeps its text.
    QString text = MeBloLinText->toPlainText();
    if (text.isEmpty()) return;
    text.replace('\n', "\r\n");
    QGuiApplication::clipboard()->setText(text);
  });
  connect(EdBloLinTory, &QLineEdit::textChanged, this, [this] { EdBloLinToryChange(); });
  connect(Button32, &QPushButton::clicked, this, [this] { Button32Click(); });
  connect(Button26, &QPushButton::clicked, this, [this] { Button26Click(); });
  // The lambda drops the bool that clicked sends. Connected directly, that bool would arrive as
  // selectedNode and decide where the entry is looked for.
  connect(BuEditItem, &QPushButton::clicked, this, [this] { BuEditItemClick(); });
  connect(EdEntryName, &QLineEdit::returnPressed, this, [this] {
    // Enter in the field reaches this handler even while the button is grey, so the button's state
    // is checked here.
    if (BuEditItem->isEnabled()) BuEditItemClick();
  });
}

// Runs on each change of the track count and allows generating only while EditNumber accepts the
// field.
void TFMain::EdBloLinToryChange() {
  // A count that is no number of the field's range marks the field; the grey button says why.
  const bool valid = launcher::EditNumber(EdBloLinTory, launcher::LineBlockCountField()).has_value();
  BuBloLinGeneruj->setEnabled(valid);
  // Read after EditNumber has judged the field, so that the tooltip fits the present text. An
  // empty string removes an earlier one from the button.
  BuBloLinGeneruj->setToolTip(valid ? QString() : EdBloLinTory->toolTip());
}

// Collects the form into LineBlockOptions, lets LineBlockRefusal judge it and shows the generated
// lines. The texts go over in code page 1250, and the track count goes as text too, not as a
// number.
void TFMain::BuBloLinGenerujClick() {
  launcher::LineBlockOptions o;
  o.from = plat::Cp1250FromQString(EdBloLinOd->text());
  o.to = plat::Cp1250FromQString(EdBloLinDo->text());
  o.tracks = plat::Cp1250FromQString(EdBloLinTory->text());
  o.comments = ChBoBloLinKoment->isChecked();
  o.sbl = ChBoBloLinSBL->isChecked();
  o.keepSpaces = ChBoSpacje->isChecked();
  o.directions = ChBoBloLinKierunek->isChecked();
  // An empty answer means the options are accepted. On a refusal the handler stops here, so lines
  // generated earlier stay in the box and can still be copied.
  if (const std::string why = launcher::LineBlockRefusal(o); !why.empty()) {
    plat::ShowMessage(why, "Varnolet", plat::AskIcon::Warning);
    return;
  }
  QString text;
  for (const std::string& line : launcher::LineBlockLines(o)) {
    // The break is put before a line and not after it, so lines A and B give "A\nB" with nothing
    // trailing.
    if (!text.isEmpty()) text += '\n';
    text += T(line);
  }
  MeBloLinText->setPlainText(text);
  // An empty result greys the copy button again.
  Button27->setEnabled(!text.isEmpty());
}


// The window comes from a function set in Faces(); while none is set, the button does nothing.
void TFMain::Button32Click() {
  if (!Faces().timetable) return;
  QWidget* window = Faces().timetable();
  window->show();
  // Showing a window that is already open does not bring it forward, so it is also raised and
  // given the focus.
  window->raise();
  window->activateWindow();
}

void TFMain::Button26Click() {
  if (!CurrentScenery || !Faces().trafficGenerator) return;
  // The generator walks the station's tracks from joint to joint: the whole scenery is loaded
  // (every include) and its tracks are joined as "Połącz tory" joins them, or it finds no route.
  StartJob(1);
  // Must come after the loading, so that tracks brought in by the includes are joined as well.
  BuSPT1Click();
  Faces().trafficGenerator(1);
}

// Looks for an exact name first in the tracks, then in the other lists, and falls back to the
// first match that ignores case. An exact match anywhere wins: for "Tor1", a node "Tor1" is chosen
// over a track "TOR1". Null means no scenery, an empty name or no match.
SymItem* TFMain::FindNamedEntry(const std::string& name) const {
  if (!CurrentScenery || name.empty()) return nullptr;
  // Shared by all the searches below, as the lambda holds it by reference. Since tracks are
  // searched first, a track also wins among the matches that differ in case.
  SymItem* caseless = nullptr;
  auto search = [&](int type) -> SymItem* {
    const SymList* list = CurrentScenery->List(type);
    if (!list) return nullptr;
    for (int i = 0; i < list->Count(); ++i) {
      SymItem* item = list->ObjectAt(i);
      // A place in the list may hold no object, so it is skipped.
      if (!item) continue;
      const std::string itemName = item->Name();
      if (itemName == name) return item;
      if (!caseless && plat::EqualNoCase1250(itemName, name)) caseless = item;
    }
    return nullptr;
  };
  if (SymItem* track = search(symtype::Track)) return track;
  for (int type = symtype::Node; type < symtype::ListCount; ++type) {
    // Tracks have been searched already, and the lists of files are left out, so a file's name is
    // not taken for an entry's.
    if (type == symtype::Track || type == symtype::File ||
        (type >= symtype::IncludeFile && type <= symtype::VehicleFile))
      continue;
    if (SymItem* item = search(type)) return item;
  }
  return caseless;
}

// Opens the entry form for the node selected in the tree, or else for the name typed in the field.
// A node without an entry is passed over silently, while a name that is not found gives a message.
void TFMain::BuEditItemClick(bool selectedNode) {
  if (!CurrentScenery || !Faces().editEntry) return;
  if (selectedNode) {
    if (SymItem* entry = EntryOfNode(TreeViewF->currentItem())) Faces().editEntry(entry);
    return;
  }
  // Spaces around the name are cut off, and the rest is turned into code page 1250, the form
  // FindNamedEntry compares in.
  const std::string name = plat::Cp1250FromQString(EdEntryName->text().trimmed());
  SymItem* entry = FindNamedEntry(name);
  if (!entry && !name.empty()) {
    // The entry may stand in an include not read yet: the includes are loaded (without
    // parameters, as the viewer's preparation loads them) and the name sought again.
    StartJob(1);
    entry = FindNamedEntry(name);
  }
  // An empty name also ends here, but without loading the includes first.
  if (!entry) {
    plat::ShowMessage(LauncherText("noentry", name), "Varnolet", plat::AskIcon::Warning);
    return;
  }
  Faces().editEntry(entry);
}
