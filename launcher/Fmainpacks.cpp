// The launcher's tab "Paczki": the local package folders (also scanned by the add-on installer),
// the archives of the chosen folder, their technical listing by 7-Zip into "download\info.txt",
// the package lines made from it ("download\pack.txt", read by the installer-script generator),
// and their sending to the web service with the action "packinfo".
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <filesystem>

#include "common/Crc.h"
#include "common/Files.h"
#include "launcher/Fmain.h"
#include "launcher/Packages.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Formbuild.h"
#include "shell/Fwait.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/QtColours.h"
#include "shell/Webservice.h"

using namespace launcher_form;
namespace fs = std::filesystem;

namespace {

// Both names are relative to the program's root and go through RootFile before they are used on
// disk. They also appear as they stand in the messages to the user. LiBoPackClick fills the first
// file and Button9Click reads it; Button9Click writes the second and Button10Click reads it back.
constexpr const char* kInfoFile = "download\\info.txt";
constexpr const char* kPackFile = "download\\pack.txt";
constexpr const char* kPackSite = "vk45";
// A listing larger than this is no listing of one archive the service would take.
constexpr uint64_t kMaxListingBytes = 256ull << 20;

// Leaving the folder list drops the folders that are gone.
class LeaveFilter : public QObject {
 public:
  // The filter is made as a child of the list it watches, so it goes when the list goes. The
  // callback must not be empty, because it is called without a test.
  LeaveFilter(QObject* parent, std::function<void()> onLeave) : QObject(parent), onLeave_(std::move(onLeave)) {}

 protected:
  // The callback runs before the list itself sees the event. The base class answers false, so the
  // list still gets its FocusOut and can redraw its focus.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) onLeave_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onLeave_;
};

fs::path RootFile(const char* name) { return plat::Root().ResolveUser(name); }

// Takes the lines from the memo and not from the saved file, so what is sent is what the user
// sees. Blank lines at the end are dropped and those in the middle stay: "a", "", "b", "" gives
// three lines.
std::vector<std::string> MemoLines(const QTextEdit* memo) {
  std::vector<std::string> lines = plat::IniFile::SplitLines(S(memo->toPlainText()));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Each line gets its own CR LF, the last one too: "a" and "b" become "a\r\nb\r\n", and no lines
// give an empty text. The memo and download\pack.txt are both filled from this, so they hold the
// same lines.
std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// What the user reads before listing a package: the procedure, in our own words.
const std::string_view kPacksDescription =
    "<p><b>Opis paczek dla serwera danych</b></p>"
    "<p>Ta zakładka opisuje archiwa (paczki), które trzymasz w swoich folderach, i wysyła ten "
    "opis na serwer programu. Serwer porównuje go ze swoim spisem plików.</p>"
    "<ol>"
    "<li>Przyciskiem <i>Dodaj</i> wskaż dowolny plik w folderze z paczkami (na przykład "
    "<i>download</i> symulatora). Folder trafia na listę, którą przeszukuje też instalator "
    "dodatków; <i>Usuń</i> zdejmuje zaznaczony folder z listy.</li>"
    "<li>Kliknij folder: pod nim pojawią się jego archiwa .7z, .zip, .rar i .exe.</li>"
    "<li>Kliknij archiwum: 7-Zip zapisze spis jego zawartości w pliku download\\info.txt.</li>"
    "<li><i>Wczytanie INFO.TXT</i> zamienia ten spis na opis paczki: wiersz archiwum, a pod nim "
    "po wierszu na każdy plik (ścieżka, rozmiar, CRC-32, data). Opis zapisuje się w pliku "
    "download\\pack.txt, z którego korzysta też generator skryptów instalacyjnych. Gdy "
    "zaznaczone jest pole daty, archiwum dostaje datę swojego najmłodszego pliku.</li>"
    "<li><i>Wysłanie PACK.TXT na serwer</i> wysyła opis; odpowiedź serwera pojawi się tutaj. "
    "Wysłać można tylko z loginem i kluczem wpisanymi na zakładce <i>Ustawienia</i>.</li>"
    "</ol>"
    "<p><i>Wczytanie PACK.TXT</i> pokazuje zapisany wcześniej opis, aby wysłać go jeszcze raz.</p>"_cp;

}  // namespace

// Builds the controls and connects them. GroupBoxCat, LiBoCat, TabShPacks and PageControl1 must
// exist already, since they are used here without a test; GroupBoxCat must also have a parent.
void TFMain::BuildPacksTab() {
  auto* page = new QVBoxLayout(TabShPacks);
  GroupBoxPacks = Named(new QGroupBox(T("Wysyłanie informacji o paczkach na serwer danych"_cp), TabShPacks),
                        "GroupBoxPacks");
  auto* grid = new QGridLayout(GroupBoxPacks);

  // The folder group moves here from the settings tab: its buttons and the archives work on it.
  if (QWidget* settings = GroupBoxCat->parentWidget(); settings && settings->layout())
    settings->layout()->removeWidget(GroupBoxCat);
  GroupBoxCat->setParent(GroupBoxPacks);
  auto* catButtons = new QHBoxLayout();
  BuCatAdd = Named(new QPushButton(T("Dodaj"), GroupBoxCat), "BuCatAdd");
  BuCatDel = Named(new QPushButton(T("Usuń"_cp), GroupBoxCat), "BuCatDel");
  BuCatDel->setEnabled(false);
  catButtons->addWidget(BuCatAdd);
  catButtons->addWidget(BuCatDel);
  if (auto* catLayout = qobject_cast<QBoxLayout*>(GroupBoxCat->layout())) catLayout->addLayout(catButtons);

  LiBoPack = Named(new QListWidget(GroupBoxPacks), "LiBoPack");
  LiBoPack->setSortingEnabled(true);
  MeFiles = Named(new QTextEdit(GroupBoxPacks), "MeFiles");
  MeFiles->setReadOnly(true);
  // The "Tag" of the memo is its state. It is -1 until something sets it, 0 once the description
  // has been shown, and 1 once Button9Click or Button10Click has put package lines there.
  // BuPackSendClick sends at 1 and TabShPacksEnter brings up the description below 0.
  MeFiles->setProperty("Tag", -1);
  Button9 = Named(new QPushButton(T("Wczytanie INFO.TXT"), GroupBoxPacks), "Button9");
  Button10 = Named(new QPushButton(T("Wczytanie PACK.TXT"), GroupBoxPacks), "Button10");
  BuPackSend = Named(new QPushButton(T("Wysłanie PACK.TXT na serwer"_cp), GroupBoxPacks), "BuPackSend");
  BuPackSend->setEnabled(false);
  ChBoDate = Named(new QCheckBox(T("Zmiana daty paczki na datę najmłodszego pliku w niej"_cp), GroupBoxPacks),
                   "ChBoDate");
  ChBoDate->setChecked(true);
  BuPaczkiPomoc = Named(new QPushButton(T("Wyświetl opis"_cp), GroupBoxPacks), "BuPaczkiPomoc");

  // Two columns of narrow controls, so that the tab fits a small screen.
  grid->addWidget(GroupBoxCat, 0, 0);
  grid->addWidget(LiBoPack, 1, 0);
  auto* listing = new QVBoxLayout();
  for (QWidget* w : std::initializer_list<QWidget*>{Button9, Button10, BuPackSend}) listing->addWidget(w);
  grid->addLayout(listing, 2, 0);
  grid->addWidget(MeFiles, 0, 1, 2, 1);
  auto* options = new QVBoxLayout();
  // The long caption would otherwise set the least width of the column. With Ignored the box takes
  // the width it is given.
  ChBoDate->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  options->addWidget(ChBoDate);
  options->addWidget(BuPaczkiPomoc, 0, Qt::AlignLeft);
  grid->addLayout(options, 2, 1);
  grid->setColumnStretch(1, 2);
  page->addWidget(GroupBoxPacks);

  // Kept as a replaceable function so that the choice can come from elsewhere than a dialog. A
  // cancelled dialog gives an empty text, which BuCatAddClick takes as no choice.
  OpenDialogCat = [this] {
    return S(QFileDialog::getOpenFileName(this, T("Wskaż dowolny plik w folderze z paczkami"_cp), ".",
                                          T("Programy (*.exe *.EXE);;Wszystkie pliki (*)"_cp)));
  };
  connect(BuCatAdd, &QPushButton::clicked, this, &TFMain::BuCatAddClick);
  connect(BuCatDel, &QPushButton::clicked, this, &TFMain::BuCatDelClick);
  connect(LiBoCat, &QListWidget::itemClicked, this, [this] { LiBoCatClick(); });
  // This follows moves by keyboard and by code as well as clicks, so the delete button matches the
  // current row. The archives are listed by the click handler instead.
  connect(LiBoCat, &QListWidget::currentRowChanged, this, [this] { BuCatDel->setEnabled(LiBoCat->currentItem()); });
  LiBoCat->installEventFilter(new LeaveFilter(LiBoCat, [this] { MeCatExit(); }));
  connect(LiBoPack, &QListWidget::itemClicked, this, [this] { LiBoPackClick(); });
  connect(Button9, &QPushButton::clicked, this, &TFMain::Button9Click);
  connect(Button10, &QPushButton::clicked, this, &TFMain::Button10Click);
  connect(BuPackSend, &QPushButton::clicked, this, &TFMain::BuPackSendClick);
  connect(BuPaczkiPomoc, &QPushButton::clicked, this, &TFMain::BuPaczkiPomocClick);
  // The index can be -1 when no page is left; widget() then gives null, which is not this tab, so
  // nothing happens.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    if (PageControl1->widget(index) == TabShPacks) TabShPacksEnter();
  });
}

// The user points at a file and the folder is worked out from it. A folder that is already listed
// is not added again, it is just made current and its archives are shown.
void TFMain::BuCatAddClick() {
  const std::string chosen = OpenDialogCat ? OpenDialogCat() : std::string();
  if (chosen.empty()) return;
  std::string folder = PackageFolderOfChoice(chosen);
  if (folder.empty()) return;
  folder = plat::SettingsPathName(plat::PathFrom1250(folder));  // a folder of the root by its relative name
  const QString text = T(folder);
  QList<QListWidgetItem*> present = LiBoCat->findItems(text, Qt::MatchExactly);
  if (present.isEmpty()) {
    // The list is kept in name order; the folders read from the settings keep theirs.
    int row = 0;
    while (row < LiBoCat->count() && LiBoCat->item(row)->text() < text) ++row;
    // The loop above stops at the first name that is not smaller: with A and C in the list, B gets
    // row 1. The search is then repeated, so that `present` holds the new item when front() is
    // taken below.
    LiBoCat->insertItem(row, text);
    present = LiBoCat->findItems(text, Qt::MatchExactly);
    // Tag 1 marks the list as changed. It is set where a row is added or removed, here and in
    // BuCatDelClick and MeCatExit, and not when a listed folder is merely chosen again.
    LiBoCat->setProperty("Tag", 1);
  }
  LiBoCat->setCurrentItem(present.front());
  // Setting the current item from code sends no itemClicked, so the handler that lists the
  // archives is called by hand.
  LiBoCatClick();
}

void TFMain::BuCatDelClick() {
  QListWidgetItem* item = LiBoCat->currentItem();
  if (!item) return;
  // takeItem hands the item over to the caller, which must delete it. This removes the folder from
  // the list and touches nothing on the disk.
  delete LiBoCat->takeItem(LiBoCat->row(item));
  LiBoCat->setProperty("Tag", 1);
  // After the removal another row may be current, or none when the list is empty, so the button is
  // set from the list's new state.
  BuCatDel->setEnabled(LiBoCat->currentItem());
}

void TFMain::MeCatExit() {
  bool removed = false;
  // Goes from the last row to the first because taking a row moves the later ones up. With rows 1
  // and 2 of four gone, row 2 is taken first and row 1 still has its number.
  for (int i = LiBoCat->count() - 1; i >= 0; --i)
    if (!DirExists(plat::Root().ResolveUser(S(LiBoCat->item(i)->text())))) {
      delete LiBoCat->takeItem(i);
      removed = true;
    }
  if (removed) LiBoCat->setProperty("Tag", 1);
}

// With no current item the button is greyed and the archives shown before stay. Otherwise the
// archive list is emptied first, so it holds those of one folder.
void TFMain::LiBoCatClick() {
  QListWidgetItem* item = LiBoCat->currentItem();
  BuCatDel->setEnabled(item != nullptr);
  if (!item) return;
  LiBoPack->clear();
  for (const std::string& archive : PackageArchivesIn(S(item->text()))) LiBoPack->addItem(T(archive));
}

// Empties the memo and sets it up for the formatted description or for plain lines, so callers put
// their text in after this call. The plain view leaves the "Tag" and the send button as they are;
// Button9Click and Button10Click set both once their lines are shown.
void TFMain::SetFilesView(bool description) {
  MeFiles->clear();
  if (description) {
    BuPaczkiPomoc->setEnabled(false);
    BuPackSend->setEnabled(false);
    MeFiles->setProperty("Tag", 0);
    MeFiles->setLineWrapMode(QTextEdit::WidgetWidth);
    MeFiles->setAcceptRichText(true);
    SetBackground(MeFiles, ProgramColours[2]);
  } else {
    BuPaczkiPomoc->setEnabled(true);
    MeFiles->setLineWrapMode(QTextEdit::NoWrap);
    MeFiles->setAcceptRichText(false);
    SetBackground(MeFiles, ProgramColours[1]);
  }
  MeFiles->document()->setDefaultFont(MeFiles->font());
}

// Writes the listing of the chosen archive to download\info.txt, from which Button9Click makes the
// package lines.
void TFMain::LiBoPackClick() {
  QListWidgetItem* item = LiBoPack->currentItem();
  if (!item) return;
  const fs::path info = RootFile(kInfoFile);
  std::error_code ec;
  // The old listing goes before anything can fail. If 7-Zip is not found, there is then no listing
  // of another archive left for Button9Click to take as this one's.
  if (fs::exists(info, ec)) plat::RemoveInsideRoot(info, ec);
  SetFilesView(false);
  const std::string archive = S(item->text());
  const std::string sevenZip = Find7Zip();
  if (sevenZip.empty()) {
    MeFiles->setPlainText(T(LauncherText("no7zip")));
    return;
  }
  // 7-Zip runs from an argument vector, so no name of an archive can turn into a command; its
  // listing comes back through the pipe and reaches the file through the checked writer, which
  // refuses a "download" or "info.txt" planted as a link out of the root before 7-Zip runs.
  const fs::path disk = plat::Root().ResolveUser(archive);
  ForceDirs(info, false);
  // This text just tells the user what is being run. The run below gets the program and its
  // arguments separately, with the archive's resolved disk path.
  MeFiles->setPlainText(T("\"" + sevenZip + "\" l -slt \"" + archive + "\" > " + kInfoFile));
  const plat::ProcessResult run = RunAndWaitCommand(sevenZip, SevenZipListArguments(disk.string()), info.string());
  if (!run.Ok()) {
    // The runner's own error text comes first; the exit code is shown when there is none, so code
    // 2 without a text reads "7-Zip: kod wyjścia 2".
    MeFiles->append(T(run.error.empty() ? "7-Zip: kod wyjścia "_cp.data() + std::to_string(run.exitCode) : run.error));
    // What 7-Zip listed of an archive it could not read is no listing: it would become the line of a
    // package with no files in "download\pack.txt".
    if (run.outputSaved && run.finished) plat::RemoveInsideRoot(info, ec);
  }
}

void TFMain::AddPackLine(const std::string& path, int64_t size, std::optional<uint32_t> crc,
                         const std::string& modified) {
  MeFiles->append(T(PackageLine(path, size, crc, modified)));
}

// Turns the saved listing into package lines, shows them, saves them and then, if asked, dates the
// archive. Without a listing file it returns before the memo is emptied, so the shown text stays.
void TFMain::Button9Click() {
  const fs::path info = RootFile(kInfoFile);
  std::error_code ec;
  if (!fs::is_regular_file(info, ec)) return;
  SetFilesView(false);
  std::string bytes, error;
  // The limit is 256 shifted left by 20 bits, 268435456 bytes. A file that cannot be read ends the
  // work here, before pack.txt is touched.
  if (!plat::ReadWholeFile(info, bytes, &error, kMaxListingBytes)) {
    plat::ShowMessage(error.empty() ? "Nie można odczytać "_cp.data() + std::string(kInfoFile) : error, "Varnolet",
                      plat::AskIcon::Error);
    return;
  }
  // 7-Zip writes its listing in the system's encoding (UTF-8); the lines become Windows-1250.
  std::vector<std::string> listing = plat::IniFile::SplitLines(bytes);
  for (std::string& line : listing) line = plat::Cp1250FromUtf8(line);
  // The callback supplies the size and CRC of a file on the disk when the listing needs them. Both
  // are filled in together or not at all: a file whose size is negative or whose CRC cannot be
  // computed gives the facts in their initial state.
  const PackageListing made = PackageLinesFromListing(listing, [](const std::string& path) {
    ArchiveFacts facts;
    const fs::path disk = plat::Root().ResolveUser(path);
    uint32_t crc = 0;
    const int64_t size = GetFileSize(disk);
    if (size >= 0 && FileCrc32(disk, crc)) {
      facts.size = size;
      facts.crc = crc;
    }
    return facts;
  });
  if (!made.listed) return;
  if (!made.error.empty()) {
    plat::ShowMessage(made.error, "Varnolet", plat::AskIcon::Warning);
    return;
  }
  MeFiles->setPlainText(T(JoinedLines(made.lines)));
  const fs::path pack = RootFile(kPackFile);
  ForceDirs(pack, false);
  // The lines are already shown when they are saved. If the write fails, this call returns before
  // it sets the "Tag" to 1 or asks for the send button.
  if (!plat::WriteFileAtomic(pack, JoinedLines(made.lines), &error)) {
    plat::ShowMessage(error, "Varnolet", plat::AskIcon::Error);
    return;
  }
  MeFiles->setProperty("Tag", 1);
  // The answer of SetServerSite decides whether sending is offered. BuPackSendClick calls it again
  // with true just before it sends.
  BuPackSend->setEnabled(SetServerSite(false, kPackSite));
  if (!made.leftOut.empty()) {
    std::string text = "Pominięte wpisy archiwum:"_cp.data();
    // At most 20 names are shown, so that the message stays readable. With 25 entries left out, 20
    // names are followed by "... (25)", which is the whole number and not the rest.
    for (size_t i = 0; i < made.leftOut.size() && i < 20; ++i) text += "\n" + made.leftOut[i];
    if (made.leftOut.size() > 20) text += "\n... (" + std::to_string(made.leftOut.size()) + ")";
    plat::ShowMessage(text, "Varnolet", plat::AskIcon::Warning);
  }
  // A comparison of texts, which works for a date that starts with a four-digit year. An empty
  // text and "1979-12-31" fail; "1980-01-01" passes because it is longer than "1980" with the same
  // start.
  if (ChBoDate->isChecked() && made.newest > "1980") {
    // The date comes last, after pack.txt is written and sending is offered. A text that is no
    // date, or a file whose date cannot be set, costs a warning and nothing else.
    const std::optional<double> date = PackageDate(made.newest);
    const fs::path disk = plat::Root().ResolveUser(made.archivePath);
    if (!date)
      plat::ShowMessage("Data najmłodszego pliku w archiwum nie jest datą (\""_cp.data() + made.newest +
                            "\"); data archiwum pozostaje bez zmian."_cp.data(),
                        "Varnolet", plat::AskIcon::Warning);
    else if (!SetFileDateTime(disk, *date))
      plat::ShowMessage("Nie udało się zmienić daty archiwum "_cp.data() + made.archivePath, "Varnolet",
                        plat::AskIcon::Warning);
    // The archive's DOS attributes have no counterpart here: its permissions stay as they are.
  }
}

// Shows the saved package lines again so that they can be sent without a new listing. The memo is
// emptied before the file is read, so after a failed read it stays empty.
void TFMain::Button10Click() {
  SetFilesView(false);
  std::string bytes, error;
  if (!plat::ReadWholeFile(RootFile(kPackFile), bytes, &error, kMaxListingBytes)) {
    plat::ShowMessage(error.empty() ? "Nie można odczytać "_cp.data() + std::string(kPackFile) : error, "Varnolet",
                      plat::AskIcon::Error);
    return;
  }
  std::vector<std::string> lines = plat::IniFile::SplitLines(bytes);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  MeFiles->setPlainText(T(JoinedLines(lines)));
  MeFiles->setProperty("Tag", 1);
  BuPackSend->setEnabled(SetServerSite(false, kPackSite));
}

void TFMain::BuPackSendClick() {
  BuPackSend->setEnabled(false);
  if (MeFiles->property("Tag").toInt() != 1) return;
  SetServerSite(true, kPackSite);
  SendPackInfo(MemoLines(MeFiles));
}

// Replaces the shown text in spite of its name, because SetFilesView empties the memo first.
void TFMain::AddFilesText(const std::string& text) {
  SetFilesView(false);
  MeFiles->setPlainText(T(text));
}

// The view is switched first because that empties the memo. It also sets the "Tag" to 0, so
// TabShPacksEnter does not bring the description back over a later listing.
void TFMain::BuPaczkiPomocClick() {
  SetFilesView(true);
  MeFiles->setHtml(T(kPacksDescription));
}

// The description comes up by itself while the "Tag" is still the -1 set at the start. Coming back
// to the tab later keeps what was shown there.
void TFMain::TabShPacksEnter() {
  if (MeFiles->property("Tag").toInt() < 0) BuPaczkiPomocClick();
}
