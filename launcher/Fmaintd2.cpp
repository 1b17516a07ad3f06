// The launcher's tab "TD2": the Train Driver 2 station export, the signal conversion table and the
// switch template fitting. The work is in scenery/Td2export.h.
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <filesystem>

#include "launcher/Fmain.h"
#include "shell/Formbuild.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrackexport.h"
#include "scenery/Td2export.h"
#include "launcher/Tracktools.h"

namespace {

using launcher_form::Named;
using launcher_form::T;

// Looked for in the simulator's root folder. A table there takes precedence over the built-in one,
// and BuSemaforyTD2Click writes the built-in one out under this name as a start for the user's
// changes.
constexpr const char* kTd2TableFile = "incnatd2.txt";
constexpr const char* kTd2StationFile = "station.sc";
// A conversion table beyond this is none.
constexpr uint64_t kTd2MaxTable = uint64_t{64} << 20;

}  // namespace

// Returns the table compiled into the program as raw bytes, with no conversion of text or line
// ends. If the resource cannot be opened the result is empty.
std::string TFMain::Td2BuiltInTable() {
  QFile f(":/resources/incnatd2.txt");
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TFMain::SetupTd2Tab() {
  auto* page = new QVBoxLayout(TabShTD2);
  auto* group = Named(new QGroupBox("Train Driver 2", TabShTD2), "GroupBoxTD2");
  auto* box = new QVBoxLayout(group);
  auto* first = new QHBoxLayout();
  first->addWidget(Named(new QLabel(T("Początkowy numer"_cp), group), "LabelFirstTD2"));
  // Just the initial text; the field takes anything, and Td2FirstNumber turns it into a number at
  // the time of the export.
  EdFirstTD2 = Named(new QLineEdit("301", group), "EdFirstTD2");
  EdFirstTD2->setMaximumWidth(80);
  first->addWidget(EdFirstTD2);
  first->addStretch(1);
  box->addLayout(first);
  ChBoAffectTerrain = Named(new QCheckBox(T("Wpływ na teren"_cp), group), "ChBoAffectTerrain");
  ChBoTd2Sygn = Named(new QCheckBox(T("Eksportuj sygnalizację"_cp), group), "ChBoTd2Sygn");
  box->addWidget(ChBoAffectTerrain);
  box->addWidget(ChBoTd2Sygn);
  BuExportTD2 = Named(new QPushButton("Eksportuj tory w formacie TD2", group), "BuExportTD2");
  BuSemaforyTD2 =
      Named(new QPushButton(T("Zapisz plik konwersji semaforów maszynowych"_cp), group), "BuSemaforyTD2");
  BuPoprawTD2 = Named(new QPushButton(T("Popraw szablony rozjazdów pod TD2"_cp), group), "BuPoprawTD2");
  box->addWidget(BuExportTD2);
  box->addWidget(BuSemaforyTD2);
  box->addWidget(BuPoprawTD2);
  box->addWidget(Named(new QLabel(T("Uwaga! Przed wykonaniem eksportu scenerię należy przyciąć,"_cp), group),
                       "LabelTD2Uwaga1"));
  box->addWidget(Named(new QLabel(T("a następnie pozostawione obiekty przesunąć na środek."_cp), group),
                       "LabelTD2Uwaga2"));
  page->addWidget(group);
  auto* tools = Named(new QGroupBox(T("Narzędzia"_cp), TabShTD2), "GroupBoxTD2Tools");
  auto* toolBox = new QVBoxLayout(tools);
  toolBox->addWidget(Named(
      new QLabel(T("Tu jest prototyp serwera ruchu dla SPT oraz narzędzia pomocnicze."_cp), tools), "LabelTD2Tools1"));
  toolBox->addWidget(
      Named(new QLabel(T("Aby wygenerować pliki, na zakładce Struktura wczytaj wszystkie include bez parametrów."_cp),
                       tools),
            "LabelTD2Tools2"));
  auto* row = new QHBoxLayout();
  BuExportXML = Named(new QPushButton("Generuj tory XML", tools), "BuExportXML");
  BuExportUtr = Named(new QPushButton("Generuj plik UTR", tools), "BuExportUtr");
  BuExportSpt = Named(new QPushButton("Generuj plik testowy", tools), "BuExportSpt");
  BuLinia = Named(new QPushButton("Linia.dat", tools), "BuLinia");
  for (QPushButton* b : {BuExportXML, BuExportUtr, BuExportSpt, BuLinia}) row->addWidget(b);
  // The track files need the whole scenery: they wait for "Wczytaj wszystkie include".
  for (QPushButton* b : {BuExportXML, BuExportUtr}) {
    // The other two buttons of the row stay enabled: BuExportSptClick tests for a scenery itself,
    // and BuLiniaClick does not use one.
    b->setEnabled(false);
    b->setToolTip(T(
        "Potrzebuje wszystkich include scenerii: wczytuje je przycisk \"Wczytaj wszystkie include\" na zakładce \"Struktura\"."_cp));
    SceneryToolButtons.push_back(b);
  }
  toolBox->addLayout(row);
  page->addWidget(tools);
  page->addStretch(1);
  connect(BuExportXML, &QPushButton::clicked, this, [this] { BuExportXMLClick(); });
  connect(BuExportUtr, &QPushButton::clicked, this, [this] { BuExportUtrClick(); });
  connect(BuExportSpt, &QPushButton::clicked, this, [this] { BuExportSptClick(); });
  connect(BuLinia, &QPushButton::clicked, this, [this] { BuLiniaClick(); });
  connect(BuExportTD2, &QPushButton::clicked, this, [this] { BuExportTD2Click(); });
  connect(BuSemaforyTD2, &QPushButton::clicked, this, [this] { BuSemaforyTD2Click(); });
  connect(BuPoprawTD2, &QPushButton::clicked, this, [this] { BuPoprawTD2Click(); });
}

namespace {
// Plain ASCII, so it needs no conversion to the Windows code page, unlike the messages marked with
// _cp. Shared by the four exports that need a scenery.
const std::string kNoScenery = "Brak wybranej scenerii: nic nie zapisano";
}  // namespace

// Prepares the scenery by running the handlers of other buttons, picks the conversion table,
// builds the whole station text in memory and writes it last. A failure on the way therefore ends
// before station.sc is touched.
void TFMain::BuExportTD2Click() {
  if (!CurrentScenery) return ShowResult(kNoScenery);
  // Everything loaded, joined wide (the export's scenery is cut and moved, its ends may part),
  // the signals bound, then joined again at the usual tolerance.
  Button2Click();
  EdiDebugTol->setText("20");
  BuSPT1Click();
  BuSignalLoadClick();
  BuSPT1Click();
  // Tested again, because the handlers run above work on the global scenery and it is dereferenced
  // below.
  if (!CurrentScenery) return;
  std::string table;
  std::error_code ec;
  const auto own = plat::Root().Resolve(kTd2TableFile);
  // The conditions go from cheap to costly: the path resolves, it is a regular file, it can be
  // read within the limit of 64 << 20 = 67108864 bytes. The first that fails brings in the
  // built-in table, which also replaces anything a broken reading left in the string.
  if (!own || !std::filesystem::is_regular_file(*own, ec) || !plat::ReadWholeFile(*own, table, nullptr, kTd2MaxTable))
    table = Td2BuiltInTable();
  Td2Options o;
  o.first = Td2FirstNumber(plat::Cp1250FromQString(EdFirstTD2->text()));
  o.affectTerrain = ChBoAffectTerrain->isChecked();
  o.withSignals = ChBoTd2Sygn->isChecked();
  // Starts as the file name, so the message has some text after its colon even if the export sets
  // no reason of its own.
  std::string error = kTd2StationFile;
  const std::string text = Td2StationText(*CurrentScenery, o, ReadTd2Table(table), nullptr, &error);
  // An empty text is the sign of failure here; nothing is written and the reason is shown.
  if (text.empty())
    return plat::ShowMessage("Nie zapisano pliku "_cp.data() + std::string(kTd2StationFile) + ": " + error,
                             "Varnolet", plat::AskIcon::Error);
  // WriteRootFile shows its own error, so just the success is reported here.
  if (WriteRootFile(kTd2StationFile, text)) ShowResult("Zapisano plik " + std::string(kTd2StationFile));
}

void TFMain::BuSemaforyTD2Click() {
  const auto file = plat::Root().Resolve(kTd2TableFile);
  std::error_code ec;
  // The table is written only where none exists, so one already edited by the user is not
  // overwritten.
  if (file && !std::filesystem::exists(*file, ec)) {
    if (WriteRootFile(kTd2TableFile, Td2BuiltInTable())) ShowResult("Zapisano plik " + std::string(kTd2TableFile));
  } else {
    ShowResult("Plik "_cp.data() + std::string(kTd2TableFile) + std::string(" już jest: pozostał bez zmian"_cp));
  }
  BuSemaforyTD2->setEnabled(false);
}

// Changes the switches of the loaded scenery in memory and writes no file. Without a scenery it
// returns early, and the button stays enabled for a later try.
void TFMain::BuPoprawTD2Click() {
  if (!CurrentScenery) return ShowResult(std::string("Brak wybranej scenerii: nie ma czego poprawić"_cp));
  int fitted = 0;
  // A scenery without a track list gives a null pointer; the count then stays 0 and is reported as
  // such.
  if (SymList* tracks = CurrentScenery->List(symtype::Track)) fitted = FitTd2SwitchTemplates(*tracks);
  ShowResult("Dopasowano rozjazdów do szablonów TD2: "_cp.data() + std::to_string(fitted) +
             std::string(" (zmiany w pamięci; zapis na zakładce Struktura)"_cp));
  BuPoprawTD2->setEnabled(false);
}

// Shows a result in the status bar. If an earlier one was put in the window title, the title is
// first restored, so that an old result does not stand beside the new one.
void TFMain::ShowResult(const std::string& line) {
  if (ResultInTitle) setWindowTitle(OwnTitle);
  ResultInTitle = false;
  statusBar()->showMessage(T(line));
}

// Reads the line back from the status bar in the code page used by the rest of the program; it is
// empty once the message has been cleared or replaced by nothing.
std::string TFMain::ResultLine() const { return plat::Cp1250FromQString(statusBar()->currentMessage()); }

// Writes a file below the simulator's root. On failure it shows the message itself and returns
// false, so the callers should report success alone and not add a second error.
bool TFMain::WriteRootFile(const std::string& name, std::string_view text) {
  std::string error = name;
  const auto file = plat::Root().Resolve(name);
  // A path that does not resolve skips the write and falls to the message below, where the error
  // text is still the name it was started with.
  if (file && plat::WriteFileAtomic(*file, text, &error)) return true;
  plat::ShowMessage("Nie zapisano pliku "_cp.data() + name + ": " + error, "Varnolet", plat::AskIcon::Error);
  return false;
}

// The tracks are joined by BuSPT1Click before the chains are collected from them. The scenery is
// tested on both sides of that call, first for the user's message and then for the dereference.
void TFMain::BuExportXMLClick() {
  if (!CurrentScenery) return ShowResult(kNoScenery);
  BuSPT1Click();
  if (!CurrentScenery) return;
  if (WriteRootFile("TEST.XML", TrackXmlFileText(CollectTrackChains(*CurrentScenery))))
    ShowResult("Zapisano plik TEST.XML");
}

void TFMain::BuExportUtrClick() {
  if (!CurrentScenery) return ShowResult(kNoScenery);
  BuSPT1Click();
  if (!CurrentScenery) return;
  // Collected before either file is written, so both come from the same state of the scenery.
  const std::vector<SymTrackChain> chains = CollectTrackChains(*CurrentScenery);
  // TEST.UTR is tried only after INCLUDE.TXT has been written. If the second write fails, the
  // status line still names the first file, as that one is already on the disk.
  if (WriteRootFile("INCLUDE.TXT", IncludeIndexText(*CurrentScenery)))
    ShowResult(WriteRootFile("TEST.UTR", TrackUtrFileText(chains)) ? "Zapisano pliki INCLUDE.TXT, TEST.UTR"
                                                                 : "Zapisano plik INCLUDE.TXT; TEST.UTR bez zmian");
}

void TFMain::BuExportSptClick() {
  if (!CurrentScenery) return ShowResult(kNoScenery);
  BuSPT1Click();
  if (!CurrentScenery) return;
  // Has to come before the chains are collected, so that the list is built from the unique names.
  // It alters the loaded scenery, not a copy of it.
  MakeTrackNamesUnique(*CurrentScenery);
  if (WriteRootFile("TEST.TXT", TrackListFileText(CollectTrackChains(*CurrentScenery))))
    ShowResult("Zapisano plik TEST.TXT");
}

// Works on the file linia.dat alone, so it needs no scenery and joins no tracks.
void TFMain::BuLiniaClick() {
  const auto file = plat::Root().Resolve("linia.dat");
  std::error_code ec;
  if (!file || !std::filesystem::is_regular_file(*file, ec))
    return ShowResult("Brak pliku linia.dat w katalogu symulatora: nic nie zapisano");
  // The reading below stops at 256 << 20 = 268435456 bytes and leaves the reason in the error
  // string for the message.
  std::string bytes, error;
  // The dump's text is about twice the file; a file beyond this is no polyline file of a line.
  if (!plat::ReadWholeFile(*file, bytes, &error, uint64_t{256} << 20)) {
    plat::ShowMessage("Nie wczytano pliku linia.dat: "_cp.data() + error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  const std::string text = launcher::LiniaDumpText(bytes);
  // A file too short for one record's header dumps nothing; an earlier dump is kept, not emptied.
  if (text.empty()) {
    plat::ShowMessage("Plik linia.dat nie zawiera żadnej linii."_cp.data(), "Varnolet", plat::AskIcon::Error);
    return;
  }
  // The dump goes to a file named "test", without an extension, in the root folder, and replaces
  // the one from an earlier run.
  if (WriteRootFile("test", text)) ShowResult("Zapisano plik test (zawartość linia.dat)"_cp.data());
}
