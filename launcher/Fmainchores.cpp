// The simulator's log tools of "Pliki wg typu", files dropped on the launcher opened by their
// kind, and the debugger page's scenery chores: the pole exchange, the cell codes, the clone
// files, the posts and the recalculation page.
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "launcher/Chores.h"
#include "launcher/Fmain.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symscenery.h"
#include "shell/Formbuild.h"
#include "shell/Fpreview.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Logtools.h"
#include "shell/Unpack7z.h"
#include "store/Cell.h"

namespace fs = std::filesystem;

namespace {

using launcher_form::Named;
using launcher_form::S;
using launcher_form::T;

// Entries of a dropped archive named in the question before "...".
constexpr int kShownEntries = 30;

// Gives the setting with a closing separator, so a file name can be joined directly:
// "scenery\nowa" becomes "scenery\nowa\". An empty setting stays empty, and it is tested first
// because back() needs a character.
std::string CloneFolder() {
  std::string folder = IniText("VARNOLET", "klonyfolder", "scenery\\");
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}
// Read from the settings at each call, while the captions of Button16 and Button17 built from
// these names are set once, when the page is made.
std::string TrackFileA() { return IniText("VARNOLET", "klonya", "scenery\\klony-a.scm"); }
std::string TrackFileB() { return IniText("VARNOLET", "klonyb", "scenery\\klony-b.scm"); }

// The folder part of a name, with its separator ("" for a name without one).
std::string FolderOf(const std::string& name) {
  // For "scenery\klony-a.scm" the separator is at 7 and the first 8 characters, "scenery\", are
  // returned.
  const size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Returns nothing, which lets the handlers report and leave in one statement, as return Warn(...).
void Warn(const std::string& text) { plat::ShowMessage(text, "Varnolet", plat::AskIcon::Warning); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// "Operacje na errors.txt"

void TFMain::BuildLogTools() {
  // The cast is unchecked: the page must already have its layout, and that must be a QVBoxLayout.
  auto* files = static_cast<QVBoxLayout*>(TabShLFil->layout());
  GroupBoxErrors = Named(new QGroupBox(T("Operacje na errors.txt"_cp), TabShLFil), "GroupBoxErrors");
  auto* row = new QHBoxLayout(GroupBoxErrors);
  BuFixWAV = Named(new QPushButton(T("Popraw pliki dźwięków"_cp), GroupBoxErrors), "BuFixWAV");
  BuListFile = Named(new QPushButton(T("Wypisz brakujące pliki"_cp), GroupBoxErrors), "BuListFile");
  row->addWidget(BuFixWAV);
  row->addWidget(BuListFile);
  row->addStretch(1);
  files->addWidget(GroupBoxErrors);
  connect(BuFixWAV, &QPushButton::clicked, this, [this] { BuFixWAVClick(); });
  connect(BuListFile, &QPushButton::clicked, this, [this] { BuListFileClick(); });
}

// Corrects the sound files the simulator's log complains about. Without a readable log nothing is
// touched and the cause is shown.
void TFMain::BuFixWAVClick() {
  std::string log, error;
  if (!launcher::ReadSimulatorLog(log, error)) return Warn(error);
  const launcher::SoundFixReport report = launcher::FixBadSounds(log);
  std::string line = LauncherText("wavfix", std::to_string(report.fixed));
  // The first name follows a colon and the others a comma, so a.wav and b.wav end the line as ":
  // a.wav, b.wav". With no files the line stays as it was.
  for (size_t i = 0; i < report.files.size(); ++i)
    line += (i ? ", " : ": ") + report.files[i];
  if (!report.copies.empty()) line += std::string("; poprzednie wersje w plikach .bak obok nich"_cp);
  ShowResultTitle(LauncherText("wavfix", std::to_string(report.fixed)), line);
  // Failures are told separately, after the result, since some files may have been corrected while
  // others were not.
  if (!report.errors.empty()) {
    std::string text = LauncherText("wavsave");
    for (const std::string& e : report.errors) text += "\n" + e;
    Warn(text);
  }
}

// Writes the files the log reports as missing to missed.txt under the root folder. An empty list
// is written too, which replaces the one from an earlier run.
void TFMain::BuListFileClick() {
  std::string log, error;
  if (!launcher::ReadSimulatorLog(log, error)) return Warn(error);
  const std::vector<std::string> paths = launcher::MissedFiles(log);
  std::optional<fs::path> target = plat::Root().Resolve("missed.txt");
  if (!target || !plat::WriteFileAtomic(*target, launcher::MissedListText(paths), &error))
    return Warn(LauncherText("filesave", "missed.txt") + "\n" + error);
  ShowResultTitle(LauncherText("missedlist", std::to_string(paths.size())),
                  LauncherText("missedlist", std::to_string(paths.size())) + " (missed.txt)");
}

// ---------------------------------------------------------------------------------------------
// Dropped files

bool TFMain::DropEvent(QEvent* event) {
  // Qt delivers a drop only where the drag was accepted, so entering and moving must both be
  // answered. QDragEnterEvent derives from QDragMoveEvent, which lets one cast serve both.
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
    return true;
  }
  // False tells the caller that the event was not handled here.
  if (event->type() != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  // Web addresses dragged from a browser are left out; only local files become paths.
  std::vector<std::string> paths;
  for (const QUrl& url : drop->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(S(url.toLocalFile()));
  // Accepted before the files are opened, because opening one can stop at a message box.
  drop->acceptProposedAction();
  DropFiles(paths);
  return true;
}

// Files are opened one after another in the order dropped, and one that is refused does not stop
// the rest.
void TFMain::DropFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) OpenFile(path);
}

void TFMain::OpenFile(const std::string& fileName) {
  switch (launcher::KindOfFile(fileName)) {
    case launcher::FileKind::Archive:
      OpenArchive(fileName);
      break;
    case launcher::FileKind::Picture:
      // A file named as a picture that is none (or cannot be decoded) is told, not passed over.
      ShowPreview(fileName, true);
      // ShowPreview's outcome is read from its window: no window, or a hidden one, means there was
      // no picture to show.
      if (!FPreview || FPreview->isHidden()) Warn(LauncherText("nopicture", fileName));
      break;
    case launcher::FileKind::Model:
      LoadModel(fileName);
      break;
    case launcher::FileKind::Installer:
      OpenInstaller(fileName, 1);
      break;
    // Files of an unknown kind are passed over without a message.
    case launcher::FileKind::None:
      break;
  }
}

// Unpacks a dropped archive after listing its content, checking it and asking the user. Any
// refusal on the way leaves the disk as it was.
void TFMain::OpenArchive(const std::string& path) {
  std::vector<ArchiveEntry> entries;
  std::string error;
  if (!ListArchiveEntries(path, entries, error)) return Warn(error);
  if (entries.empty()) return Warn(LauncherText("unpackno", path) + "\n" + "Archiwum jest puste"_cp.data());
  // Checked before the question, so the user is not asked about an archive that would then be
  // refused. The returned text is the reason; an empty one lets the archive through.
  if (std::string why = launcher::RefusedRootArchive(entries, ExeName); !why.empty())
    return Warn(LauncherText("unpackno", path) + "\n" + why);
  std::string text = LauncherText("unpackask", path);
  int shown = 0;
  for (const ArchiveEntry& e : entries) {
    // Folders are neither shown nor counted, so the limit applies to files.
    if (e.folder) continue;
    // The counter is compared before it grows: files 1 to 30 are listed and the 31st turns into
    // "...". An archive of exactly 30 files gets no dots.
    if (shown++ == kShownEntries) {
      text += "\n...";
      break;
    }
    // Entry paths are UTF-8, while the question is put together in code page 1250.
    text += "\n" + plat::Cp1250FromUtf8(e.path);
  }
  if (plat::Ask(text, "7-Zip", plat::AskButtons::YesNo) != plat::AskAnswer::Yes) return;
  // The unpacking lists and checks the entries again and moves them in only when all pass.
  UnpackWith7Zip(path, "", "");
}

// ---------------------------------------------------------------------------------------------
// The debugger page's chores

void TFMain::SetupChoresPages() {
  // Poles and posts.
  TabShSlupy = Named(new QWidget(PageControl3), "TabShSlupy");
  // addTab appends, so the order of the blocks in this method is the order of the tabs.
  PageControl3->addTab(TabShSlupy, T("Słupy"_cp));
  auto* poles = new QVBoxLayout(TabShSlupy);
  poles->addWidget(Named(new QLabel(T("Co zamienić=(~obróć) na co:"_cp), TabShSlupy), "LabelTra"));
  MeTra = Named(new QPlainTextEdit(TabShSlupy), "MeTra");
  MeTra->setLineWrapMode(QPlainTextEdit::NoWrap);
  QString rules;
  for (const std::string& line : launcher::DefaultPoleRules()) rules += T(line) + '\n';
  // Trimming drops the line break after the last rule, which would show as an empty line in the
  // field.
  MeTra->setPlainText(rules.trimmed());
  poles->addWidget(MeTra, 1);
  auto* poleRow = new QHBoxLayout();
  ChBoTraArea = Named(new QCheckBox(T("Tylko dodane do grupy"_cp), TabShSlupy), "ChBoTraArea");
  // Starts ticked, so the exchange is limited to the group until the user asks for more.
  ChBoTraArea->setChecked(true);
  BuTraExchange = Named(new QPushButton(T("Zamień słupy"_cp), TabShSlupy), "BuTraExchange");
  Button30 = Named(new QPushButton(T("Renumeracja słupków"_cp), TabShSlupy), "Button30");
  poleRow->addWidget(ChBoTraArea);
  poleRow->addWidget(BuTraExchange);
  poleRow->addStretch(1);
  poleRow->addWidget(Button30);
  poles->addLayout(poleRow);

  // Cell codes.
  TabShKomorki = Named(new QWidget(PageControl3), "TabShKomorki");
  PageControl3->addTab(TabShKomorki, T("Komórki"_cp));
  auto* cells = new QVBoxLayout(TabShKomorki);
  RaGrCellFile = Named(new QGroupBox(T("Plik komórek"_cp), TabShKomorki), "RaGrCellFile");
  auto* radios = new QHBoxLayout(RaGrCellFile);
  // The captions double as file names: RaGrCellFileClick adds ".DEF" to the button's text.
  // Changing a caption changes the file that is read.
  const char* const kCellFiles[] = {"VK45-424", "PUWG1992"};
  for (int i = 0; i < 2; ++i) {
    RaGrCellFileItem[i] = Named(new QRadioButton(kCellFiles[i], RaGrCellFile),
                                i == 0 ? "RaGrCellFile0" : "RaGrCellFile1");
    radios->addWidget(RaGrCellFileItem[i]);
    // A change of choice sends toggled twice, off for the old button and on for the new one; only
    // the second loads a file.
    connect(RaGrCellFileItem[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) RaGrCellFileClick(i);
    });
  }
  cells->addWidget(RaGrCellFile);
  auto* grid = new QGridLayout();
  // The edit is taken as a reference to the pointer, so the call also sets the form's member. That
  // must happen before the connections below use it.
  auto field = [&](int row, QLineEdit*& edit, const char* name, const char* label, std::string_view caption) {
    grid->addWidget(Named(new QLabel(T(caption), TabShKomorki), label), row, 0);
    edit = Named(new QLineEdit(TabShKomorki), name);
    grid->addWidget(edit, row, 1);
  };
  field(0, EdCellCode, "EdCellCode", "LabelCellCode", "Kod trójznakowy"_cp);
  field(1, EdCellName, "EdCellName", "LabelCellName", "Nazwa komórki"_cp);
  field(2, EdCellHex, "EdCellHex", "LabelCellHex", "Kod szesnastkowy"_cp);
  cells->addLayout(grid);
  cells->addStretch(1);
  connect(EdCellCode, &QLineEdit::textChanged, this, [this] { EdCellCodeChange(); });
  connect(EdCellName, &QLineEdit::textChanged, this, [this] { EdCellNameChange(); });
  connect(EdCellHex, &QLineEdit::textChanged, this, [this] { EdCellHexChange(); });

  // Clone files and the track sorting.
  TabShKlony = Named(new QWidget(PageControl3), "TabShKlony");
  PageControl3->addTab(TabShKlony, T("Klony"_cp));
  auto* clones = new QVBoxLayout(TabShKlony);
  clones->addWidget(Named(new QLabel(T("Lista plików z klonami:"_cp), TabShKlony), "LabelKlony"));
  ListBoxKlony = Named(new QListWidget(TabShKlony), "ListBoxKlony");
  clones->addWidget(ListBoxKlony, 1);
  auto* cloneRow = new QHBoxLayout();
  BuKlonyOdczyt = Named(new QPushButton(T("Odczyt z INI"_cp), TabShKlony), "BuKlonyOdczyt");
  Button28 = Named(new QPushButton(T("Zapis do INI"_cp), TabShKlony), "Button28");
  Button15 = Named(new QPushButton(T("Wydziel wspólne wpisy"_cp), TabShKlony), "Button15");
  for (QPushButton* b : {BuKlonyOdczyt, Button28, Button15}) cloneRow->addWidget(b);
  cloneRow->addStretch(1);
  clones->addLayout(cloneRow);
  auto* trackRow = new QHBoxLayout();
  // Their captions are the files they work on (settings of the scenery being built).
  Button16 = Named(new QPushButton(T(TrackFileA()), TabShKlony), "Button16");
  Button17 = Named(new QPushButton(T(TrackFileA() + " + " + TrackFileB()), TabShKlony), "Button17");
  trackRow->addWidget(Button16);
  trackRow->addWidget(Button17);
  trackRow->addStretch(1);
  clones->addLayout(trackRow);

  // The recalculation page, not finished: it only looks at its source folder.
  TabShPrzeliczenie = Named(new QWidget(PageControl3), "TabShPrzeliczenie");
  PageControl3->addTab(TabShPrzeliczenie, T("Przeliczenie"_cp));
  auto* recalc = new QHBoxLayout(TabShPrzeliczenie);
  recalc->addWidget(Named(new QLabel(T("Folder źródłowy:"_cp), TabShPrzeliczenie), "LabelSource"));
  EdSource = Named(new QLineEdit(TabShPrzeliczenie), "EdSource");
  recalc->addWidget(EdSource, 1);
  Button25 = Named(new QPushButton(T("Przelicz pliki"_cp), TabShPrzeliczenie), "Button25");
  Button25->setEnabled(false);
  recalc->addWidget(Button25);

  connect(BuTraExchange, &QPushButton::clicked, this, [this] { BuTraExchangeClick(); });
  connect(Button30, &QPushButton::clicked, this, [this] { Button30Click(); });
  connect(BuKlonyOdczyt, &QPushButton::clicked, this, [this] { BuKlonyOdczytClick(); });
  connect(Button28, &QPushButton::clicked, this, [this] { Button28Click(); });
  connect(Button15, &QPushButton::clicked, this, [this] { Button15Click(); });
  connect(Button16, &QPushButton::clicked, this, [this] { Button16Click(); });
  connect(Button17, &QPushButton::clicked, this, [this] { Button17Click(); });
  connect(Button25, &QPushButton::clicked, this, [this] { Button25Click(); });

  // Files dropped anywhere on the launcher open by their kind.
  setAcceptDrops(true);
}

// Applies the rules as they stand in the field now, with the user's changes, to the scenery being
// edited. Without a scenery the click does nothing.
void TFMain::BuTraExchangeClick() {
  if (!CurrentScenery) return;
  std::vector<std::string> lines;
  // Lines are trimmed, so stray spaces round a rule do not reach the parser; empty lines are
  // passed on to it as well.
  for (const QString& line : MeTra->toPlainText().split('\n')) lines.push_back(S(line.trimmed()));
  const int changed =
      launcher::ExchangePoles(*CurrentScenery, launcher::ParsePoleRules(lines), ChBoTraArea->isChecked());
  ShowResultTitle(LauncherText("poles", std::to_string(changed)));
}

// Loads the chosen cell file into the shared store::CurrentCellFile, which is created at the first
// choice and reused afterwards.
void TFMain::RaGrCellFileClick(int item) {
  if (CellFieldsBusy || item < 0 || item > 1) return;
  // The flag is shared with EdCellHexChange, which ignores changes while it is up. Code added
  // before its reset must not return early, or the fields would stay locked.
  CellFieldsBusy = true;
  if (!store::CurrentCellFile) store::CurrentCellFile = new store::CellFile();
  // The parts are joined directly, so GisDataFolder must end with its separator. The first button
  // gives that folder followed by "VK45-424.DEF".
  const std::string name = GisDataFolder + S(RaGrCellFileItem[item]->text()) + ".DEF";
  std::error_code ec;
  const fs::path file = plat::Root().ResolveUser(name);
  // A missing file is passed over without a message; a warning appears only when an existing file
  // cannot be read. The form with an error code does not throw.
  if (fs::is_regular_file(file, ec)) {
    std::string error;
    if (!store::CurrentCellFile->LoadFromFile(plat::PathTo1250(file), &error))
      Warn(LauncherText("fileread", name) + "\n" + error);
  }
  CellFieldsBusy = false;
}

void TFMain::EdCellCodeChange() {}

void TFMain::EdCellNameChange() {}

// Turns the hexadecimal cell word into the three-letter code as the user types. Input that is not
// a valid number leaves the code field as it was, so half-typed text does no harm.
void TFMain::EdCellHexChange() {
  if (CellFieldsBusy) return;
  CellFieldsBusy = true;
  // The field holds a square's cell word in hexadecimal (id × 4 + its two flag bits): the
  // three-letter field shows the code of its id.
  std::string text = S(EdCellHex->text().trimmed());
  // Fewer than two characters are not converted, so a single digit leaves the code unchanged.
  if (text.size() >= 2) {
    // Both "$1F" and "0x1F" become "1F". A bare "0x" is kept whole and then fails on its x.
    if (text[0] == '$') text.erase(0, 1);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    // Four digits are the limit of a 16-bit word: FFFF is 65535, which gives the highest id,
    // 16383.
    bool ok = !text.empty() && text.size() <= 4;
    unsigned value = 0;
    for (char c : text) {
      // Gives 0 to 15 for a digit in either case of letters and -1 for anything else, which spoils
      // the whole text.
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) ok = false;
      else value = value * 16 + unsigned(d);
    }
    // Shifting by two drops the flag bits: "1F" is 31, so the id is 7 and the flags were 3. The
    // busy flag is still up while setText sends its change signal.
    if (ok) EdCellCode->setText(T(store::CellCodeFromId(int(value >> 2))));
  }
  CellFieldsBusy = false;
}

// Shows the KLONY section as editable lines. The list is emptied first, so unsaved edits are lost
// and without an INI it stays empty.
void TFMain::BuKlonyOdczytClick() {
  ListBoxKlony->clear();
  if (!ProgramIni) return;
  for (const std::string& line : ProgramIni->ReadSectionValues("KLONY")) {
    auto* item = new QListWidgetItem(T(line), ListBoxKlony);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
}

// Saves the list as the KLONY section of the INI, the reverse of BuKlonyOdczytClick.
void TFMain::Button28Click() {
  if (!ProgramIni) return;
  // The section is the list: lines taken out of the list leave it too.
  bool ok = ProgramIni->EraseSection("KLONY");
  // Having ok in the condition ends the loop at the first failed write, and also skips it when the
  // section could not be erased. LastError then still belongs to that failure.
  for (int i = 0; ok && i < ListBoxKlony->count(); ++i) {
    const std::string line = S(ListBoxKlony->item(i)->text());
    // The first equals sign divides the line, so a value may hold more of them: "a=b=c" is key "a"
    // with value "b=c".
    const size_t eq = line.find('=');
    // A line without an equals sign or without a key cannot be stored. As the section was erased
    // before, such a line is not in the INI afterwards.
    if (eq == std::string::npos || eq == 0) continue;
    ok = ProgramIni->WriteString("KLONY", line.substr(0, eq), line.substr(eq + 1));
  }
  if (!ok) Warn(LauncherText("inisave") + "\n" + ProgramIni->LastError());
}

// Takes the names from the list as shown, saved or not: "1=most.scm" gives "scenery\most.scm". The
// key plays no part here, and lines with an empty value are left out.
std::vector<std::string> TFMain::CloneFileNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < ListBoxKlony->count(); ++i) {
    const std::string line = S(ListBoxKlony->item(i)->text());
    const size_t eq = line.find('=');
    if (eq != std::string::npos && eq + 1 < line.size()) names.push_back("scenery\\" + line.substr(eq + 1));
  }
  return names;
}

// Moves the lines shared by the listed clone files into klony.scm. Reading, sorting out and asking
// come before the first write, so an error or a No up to then leaves the files unchanged.
void TFMain::Button15Click() {
  const std::vector<std::string> names = CloneFileNames();
  // With one file every line would count as common and the file would be emptied.
  if (names.size() < 2) return Warn(LauncherText("clonefew"));
  // names, files, lines and before run in parallel: index i means the same file in each, so none
  // may be reordered or shortened alone.
  std::vector<launcher::LineFile> files(names.size());
  std::string error;
  for (size_t i = 0; i < names.size(); ++i)
    if (!launcher::ReadLineFile(names[i], files[i], error)) return Warn(error);
  std::vector<std::vector<std::string>> lines;
  // The lines are moved out for the common search and put back below; meanwhile files[i] keeps the
  // file's line ending.
  for (launcher::LineFile& f : files) lines.push_back(std::move(f.lines));
  // The sizes are noted before lines are taken away, to tell a file that was emptied now from one
  // that was empty from the start.
  std::vector<size_t> before;
  for (const auto& l : lines) before.push_back(l.size());
  launcher::LineFile common;
  common.lineEnd = files[0].lineEnd;
  // Takes the common lines out of the lists in place and returns them. The window title shows the
  // progress number.
  common.lines = launcher::TakeCommonLines(lines, [this](size_t r) { setWindowTitle(QString::number(r)); });
  for (size_t i = 0; i < names.size(); ++i) {
    // Asked for a file that had lines and would now be left with none. Any answer but Yes drops
    // the whole operation.
    if (before[i] > 0 && lines[i].empty() &&
        plat::Ask(LauncherText("cloneempty", names[i]), "Varnolet", plat::AskButtons::YesNo) != plat::AskAnswer::Yes)
      return;
    files[i].lines = std::move(lines[i]);
  }
  // The common lines are written first: if this fails, the clone files still hold them. In the
  // reverse order a failure could lose them.
  if (!launcher::WriteLineFile(CloneFolder() + "klony.scm", common, error)) return Warn(error);
  for (size_t i = 0; i < names.size(); ++i)
    if (!launcher::WriteLineFile(names[i], files[i], error)) return Warn(error);
  ShowResultTitle(LauncherText("clones", std::to_string(common.lines.size())));
}

// Replaces the track lines of the first track file with their keys, after asking.
void TFMain::Button16Click() {
  const std::string name = TrackFileA();
  launcher::LineFile a;
  std::string error;
  if (!launcher::ReadLineFile(name, a, error)) return Warn(error);
  // The keys are made in a copy, so the count is known before the question and the lines read stay
  // as they were until the user agrees.
  std::vector<std::string> keyed = a.lines;
  const int replaced = launcher::KeysOfTrackLines(keyed);
  // With nothing to replace there is no question and the file is not rewritten.
  if (replaced == 0) return ShowResultTitle(LauncherText("trackkeys", "0"));
  // The track lines are replaced by their keys in the file itself.
  if (plat::Ask(LauncherText("trackask", name), "Varnolet", plat::AskButtons::YesNo) != plat::AskAnswer::Yes)
    return;
  a.lines = std::move(keyed);
  if (!launcher::WriteLineFile(name, a, error)) return Warn(error);
  ShowResultTitle(LauncherText("trackkeys", std::to_string(replaced)));
}

// Sorts the lines of two track files against each other. Both are read before any work, so a
// missing second file stops it before anything is written.
void TFMain::Button17Click() {
  const std::string nameA = TrackFileA(), nameB = TrackFileB();
  launcher::LineFile a, b;
  std::string error;
  if (!launcher::ReadLineFile(nameA, a, error) || !launcher::ReadLineFile(nameB, b, error)) return Warn(error);
  // Changes both line lists in memory and returns the number of lines moved; the title shows the
  // progress.
  const int moved =
      launcher::SortTrackLines(a.lines, b.lines, [this](size_t i) { setWindowTitle(QString::number(i)); });
  // The results go to the first file's folder, under names of their own: what is left of the
  // second list to zostalo.scm and the first list to posort.scm. A name without a folder puts them
  // in the root.
  const std::string folder = FolderOf(nameA);
  if (!launcher::WriteLineFile(folder + "zostalo.scm", b, error) ||
      !launcher::WriteLineFile(folder + "posort.scm", a, error))
    return Warn(error);
  ShowResultTitle(LauncherText("tracksorted", std::to_string(moved)));
}

// Renumbers the posts of the current scenery, taking the number it needs from the slupkim setting.
void TFMain::Button30Click() {
  if (!CurrentScenery) return;
  const std::string text = IniText("VARNOLET", "slupkim", "");
  std::optional<long long> mirror = plat::IniTextToInteger(text);
  // A setting that gives no number, or one outside 0 to 9999, ends the action before any post is
  // changed. The optional is tested first, because the comparisons read its value.
  if (!mirror || *mirror < 0 || *mirror > 9999) return Warn(LauncherText("postmirror"));
  const launcher::PostReport report = launcher::RenumberPosts(*CurrentScenery, *mirror);
  ShowResultTitle(LauncherText("posts", std::to_string(report.renumbered)));
  // Refused posts do not cancel the others: the title gives the number done and this warning the
  // number left out.
  if (report.refused > 0) Warn(LauncherText("postsbig", std::to_string(report.refused)));
}

void TFMain::Button25Click() {
  std::string source = S(EdSource->text().trimmed());
  if (!source.empty() && source.back() != '\\' && source.back() != '/') source += '\\';
  std::error_code ec;
  const fs::path folder = plat::Root().ResolveUser(source.empty() ? "." : source);
  int files = 0;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) ++files;
  (void)files;  // the recalculation itself was never made
}
