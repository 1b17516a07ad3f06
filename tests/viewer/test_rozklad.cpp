// The timetable editor: the list of known timetables, the HAFAS import, the boxed table writer
// (the worked Warszawa - Kraków table as a golden text) and the window's handlers.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "support/TestSupport.h"
#include "viewer/Frozklad.h"
#include "viewer/Rozklad.h"

namespace fs = std::filesystem;
using viewer::TRozPozycja;

namespace {

std::string U(const std::string& text1250) { return plat::Utf8FromCp1250(text1250); }
std::string C(const std::string& utf8) { return plat::Cp1250FromUtf8(utf8); }

class TimetableRoot : public ::testing::Test {
 protected:
  TimetableRoot() : wd(dir.path()) { plat::RootPath::ClearCache(); }
  void Write(const std::string& name, const std::string& bytes = "x") {
    testing_support::WriteFile(dir / name, bytes);
  }
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd;
};

// The journey planner's text as a user copies it.
const char* kPaste =
    "Pociąg: IC 5310\n"
    " Warszawa Centralna --> Kraków Główny\n"
    "\n"
    " Stacja                          Przyjazd          Odjazd\n"
    "--------------------------------------------------------------\n"
    " Warszawa Centralna                               08:05\n"
    " Koluszki                        08:59            09:01\n"
    " Kraków Główny                   10:45\n"
    "\n"
    "Uwagi: bez zmian\n";

std::vector<std::string> PasteLines(const std::string& utf8) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = utf8.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(C(utf8.substr(start, end - start)));
  if (start < utf8.size()) lines.push_back(C(utf8.substr(start)));
  return lines;
}

}  // namespace

TEST_F(TimetableRoot, ListTakesTheFilesTheSimulatorFinds) {
  Write("scenery/Rozklad.TXT");
  Write("scenery/linia-1.txt");  // a "-" keeps it out
  Write("scenery/opis.scn");
  Write("scenery/trasa/R2.TXT");       // inside a folder ".txt" must stand in its exact case
  Write("scenery/trasa/R3.txt.bak");   // ... and may stand anywhere in the name
  Write("scenery/trasa/zima/R4.Txt");  // one folder deeper any case is fine
  Write("scenery/.ukryte/R5.txt");
  Write("scenery/trasa/.stare/R6.txt");
  fs::create_directory_symlink(dir / "scenery" / "trasa", dir / "scenery" / "link");
  EXPECT_EQ(viewer::ListTimetables(),
            (std::vector<std::string>{"Rozklad", "trasa\\R3.txt.bak", "trasa\\zima\\R4"}));
  EXPECT_EQ(viewer::TimetableFileName("trasa\\zima\\R4"), "scenery\\trasa\\zima\\R4.TXT");
  EXPECT_TRUE(plat::Root().Exists(viewer::TimetableFileName("Rozklad")));
}

// Read-me files and the descriptions a scenery's header links are no timetables.
TEST_F(TimetableRoot, ReadMesAndLinkedDescriptionsAreNoTimetables) {
  Write("scenery/osobowy.txt");
  Write("scenery/README.txt");
  Write("scenery/przyklad/opis.txt");
  Write("scenery/przyklad/rozklad.txt");
  testing_support::WriteFile(dir / "scenery" / "przyklad.scn",
                             "//$n Linia\r\n//$f opis scenery\\przyklad\\opis.txt Opis szlaku\r\n"
                             "node -1 0 a end\r\n//$f x scenery\\przyklad\\rozklad.txt below the header\r\n");
  EXPECT_EQ(viewer::ListTimetables(), (std::vector<std::string>{"osobowy", "przyklad\\rozklad"}));
}

TEST(Timetable, NamesAreSortedWithoutCaseDuplicates) {
  std::vector<std::string> list;
  for (const char* n : {"b.txt", "A.TXT", "a.txt", "C", "x-y.txt"}) viewer::AddTimetableName(list, n);
  EXPECT_EQ(list, (std::vector<std::string>{"A", "b", "C"}));
}

TEST(Timetable, HafasImportFollowsItsMarkers) {
  const viewer::HafasResult r = viewer::ParseHafas(PasteLines(kPaste));
  ASSERT_TRUE(r.number && r.from && r.to);
  EXPECT_EQ(*r.number, "Pociąg IC 5310"_cp);
  EXPECT_EQ(U(*r.from), "Warszawa Centralna");
  EXPECT_EQ(U(*r.to), "Kraków Główny");
  EXPECT_TRUE(r.tableStarted);
  ASSERT_EQ(r.rows.size(), 3u);  // the blank line ends the table; "Uwagi" is not read
  EXPECT_EQ(U(r.rows[0].Station), "Warszawa Centralna");
  // A ':' before the arrow is taken out without cutting the destination.
  const viewer::HafasResult colon = viewer::ParseHafas(PasteLines("1:\nRelacja: A --> Bc\n3\n4\n5\n6\n"));
  ASSERT_TRUE(colon.to);
  EXPECT_EQ(*colon.from, "Relacja A");
  EXPECT_EQ(*colon.to, "Bc");
  EXPECT_EQ(r.rows[0].Arrival, -1);
  EXPECT_EQ(r.rows[0].Departure, 8 * 3600 + 5 * 60);
  EXPECT_EQ(r.rows[1].Arrival, 8 * 3600 + 59 * 60);
  EXPECT_EQ(r.rows[2].Departure, -1);
  EXPECT_EQ(r.rows[2].KmLine, -1);
  EXPECT_EQ(r.rows[2].Mark, 2);
}

TEST(Timetable, HafasDamagedPastesGiveDefinedRows) {
  // Five lines are too few; a text without markers waits and gives nothing.
  EXPECT_FALSE(viewer::ParseHafas(PasteLines("a:\nb --> c\n Stacja \n----\n x\n")).tableStarted);
  EXPECT_TRUE(viewer::ParseHafas(PasteLines("1\n2\n3\n4\n5\n6\n7\n")).rows.empty());
  // Times that do not read give 0 hours or minutes; a time without ':' is none.
  struct Case {
    const char* text;
    int seconds;
  } times[] = {{"99:99", 99 * 3600 + 99 * 60},
               {":", 0},
               {"12:ab", 12 * 3600},
               {"ab:30", 1800},
               {"1230", -1},
               {"", -1},
               {"99999999999:00", 0},
               {"2147483647:00", 2147483647}};
  for (const Case& c : times) EXPECT_EQ(viewer::HafasTime(c.text), c.seconds) << c.text;
  // Ten thousand rows, tabs and a megabyte line: at most 100 rows, no crash.
  std::string paste = "a:1\nb --> c\n Stacja \n----\n";
  for (int i = 0; i < 10000; ++i) paste += " St\tacja " + std::to_string(i) + "\n";
  paste += std::string(1 << 20, 'x') + "\n";
  const viewer::HafasResult r = viewer::ParseHafas(PasteLines(paste));
  EXPECT_EQ(r.rows.size(), 100u);
  EXPECT_EQ(viewer::ParseHafasRow("").Station, "");
  EXPECT_EQ(viewer::ParseHafasRow(std::string(200, ':')).Arrival, 0);
}

TEST(Timetable, WorkedTableIsWrittenExactly) {
  TRozPozycja first, last;
  first.Station = C("Warszawa Centralna");
  first.Departure = 8 * 3600 + 5 * 60;
  last.Station = C("Kraków Główny");
  last.Arrival = 10 * 3600 + 45 * 60;
  const auto lines = viewer::TimetableLines(C("Warszawa Centralna"), C("Kraków Główny"), {first, last});
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], " " + std::string(62, '_'));
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 64u) << lines[i];
  EXPECT_EQ(U(lines[3]), "[                                        | Warszawa_Centralna  ]");
  EXPECT_EQ(U(lines[4]), "[ Relacja pociągu                        |       Kraków_Główny ]");
  const std::vector<std::string> rows = {"[       |     | Warszawa_Centralna                2   |   |    ]",
                                         "[       |     |                                   2  8.05 |    ]",
                                         "[       |     |-----------------------------------2-------|----]",
                                         "[       |     | Kraków_Główny                     2 10.45 |    ]",
                                         "[       |     |                                   2   |   |    ]",
                                         "[_______|_____|___________________________________2_______|____]"};
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(U(lines[10 + i]), rows[i]) << i;
}

TEST(Timetable, RowWriterEdgeCases) {
  // No rows: the header alone, its last line left as it is.
  const auto header = viewer::TimetableLines("", "", {});
  ASSERT_EQ(header.size(), 10u);
  EXPECT_EQ(header[9], "[________________________________________|_____________________]");
  // A departure at 0:00 is written; blanks inside a name become '_' after trimming.
  TRozPozycja row;
  row.Station = "  Nowa  Wies ";
  row.Departure = 0;
  std::string three = viewer::FormatRow(row);
  EXPECT_NE(three.find("| Nowa__Wies "), std::string::npos) << three;
  EXPECT_NE(three.find("2  0.00 |"), std::string::npos) << three;
  EXPECT_EQ(viewer::GridTime(0), "");
  // A relation typed with a leading blank and two blanks between its words.
  EXPECT_EQ(viewer::TimetableLines(" Nowa  Wies", "", {})[3].substr(43, 11), "Nowa__Wies ");
  // A name longer than the row's room makes the line longer; the name still starts at column 17.
  row.Station = std::string(60, 'S');
  row.Arrival = 3600;
  three = viewer::FormatRow(row);
  const std::string first = three.substr(0, three.find("\r\n"));
  EXPECT_EQ(first.size(), 76u);
  EXPECT_EQ(first.substr(16, 37), std::string(37, 'S'));
  // Chainage and speed, the extra number and text, a mark and a stop.
  TRozPozycja full;
  full.KmLine = 0;
  full.Km = 12.5;
  full.Speed = 80;
  full.ExtraNumber = 1.25;
  full.ExtraText = "P";
  full.Mark = 1;
  full.StopTime = 120;
  three = viewer::FormatRow(full);
  const std::string A = three.substr(0, 64), B = three.substr(66, 64), Cl = three.substr(132, 64);
  EXPECT_EQ(A.substr(0, 15), "[12.50  |_____|");
  EXPECT_EQ(B.substr(0, 15), "[       |  80 |");
  EXPECT_EQ(B.substr(19, 5), "1.250");
  EXPECT_EQ(B[45], 'P');
  EXPECT_EQ(B.substr(58), "|02  ]");
  for (const std::string* line : {&A, &B, &Cl}) EXPECT_EQ((*line)[50], '1') << *line;
  full.Km = 123.45;
  EXPECT_EQ(viewer::FormatRow(full).substr(0, 15), "[123.5  |_____|");
}

class TimetableWindow : public TimetableRoot {
 protected:
  TimetableWindow() : scope(&asker) {}
  ~TimetableWindow() override { delete FRozklad; }
  plat::ScriptedAsker asker;
  plat::AskerScope scope;
};

TEST_F(TimetableWindow, ListShowSaveAndImport) {
  std::string table;
  for (int i = 0; i < 12; ++i) table += "linia " + std::to_string(i) + "\r\n";
  Write("scenery/trasa/Rozklad.txt", table);
  TFRozklad* w = RozkladWindow();
  EXPECT_EQ(w, RozkladWindow());
  EXPECT_EQ(w->PageControl1->currentWidget(), w->TaShHafas);
  w->PageControl1->setCurrentWidget(w->TabShTorvida);
  ASSERT_EQ(w->LiBoTxt->count(), 1);
  w->LiBoTxt->setCurrentRow(0);
  EXPECT_EQ(w->EdTorvidaPlik->text(), "scenery\\trasa\\Rozklad.TXT");
  EXPECT_TRUE(w->BuTorvidaAnalizuj->isEnabled());  // more than 10 lines
  // An unchanged file saves back byte for byte (the name resolves without case).
  w->BuTorvidaZapiszClick();
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery/trasa/Rozklad.txt"), table);

  w->MeHafas->setPlainText("1\n2\n3\n4\n5");
  EXPECT_FALSE(w->BuHafasAnalizuj->isEnabled());
  w->MeHafas->setPlainText(plat::QStringFromCp1250(C(kPaste)));
  EXPECT_TRUE(w->BuHafasAnalizuj->isEnabled());
  w->BuHafasAnalizujClick();
  EXPECT_FALSE(w->BuHafasAnalizuj->isEnabled());
  EXPECT_EQ(w->PageControl1->currentWidget(), w->TaShEdit);
  EXPECT_EQ(w->RowCount, 3);
  EXPECT_EQ(w->StGrRozklad->rowCount(), 4);
  EXPECT_EQ(w->StGrRozklad->item(1, 3)->text().toStdString(), "Warszawa Centralna");
  EXPECT_EQ(w->StGrRozklad->item(1, 8)->text(), "08:05");
  EXPECT_EQ(w->StGrRozklad->item(1, 7)->text(), "");
  EXPECT_EQ(w->EdRelacjaDo->text().toStdString(), "Kraków Główny");

  w->Button1Click();
  EXPECT_EQ(w->PageControl1->currentWidget(), w->TabShTorvida);
  EXPECT_EQ(w->MeRozklad->document()->blockCount(), 19);
  w->EdTorvidaPlik->setText("scenery\\trasa\\Nowy.txt");
  w->BuTorvidaZapiszClick();
  const std::string saved = testing_support::ReadFile(dir / "scenery/trasa/Nowy.txt");
  EXPECT_EQ(saved.size(), 19u * 66u - 1);  // the first line is a blank and 62 underscores
  EXPECT_TRUE(asker.Questions().empty());
}

TEST_F(TimetableWindow, RefusedSaveKeepsTheFileAndSaysWhy) {
  Write("scenery/Rozklad.txt", "stary\r\n");
  fs::permissions(dir / "scenery/Rozklad.txt", fs::perms::owner_read);
  TFRozklad* w = RozkladWindow();
  w->MeRozklad->setPlainText("nowy");
  w->EdTorvidaPlik->setText("scenery\\Rozklad.txt");
  asker.Push(plat::AskAnswer::Yes);  // a file not viewed is replaced only when the user agrees
  w->BuTorvidaZapiszClick();
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery/Rozklad.txt"), "stary\r\n");
  ASSERT_EQ(asker.Questions().size(), 2u);
  EXPECT_NE(asker.Questions()[1].text.find("Nie zapisano"), std::string::npos);
}

// The sample root's paste ("download\hafas.txt") becomes the boxed timetable kept beside the
// sample scenery; VARNOLET_WRITE_SAMPLE writes it anew.
TEST(TimetableSample, ThePasteOfTheSampleGivesItsTimetable) {
  const fs::path root = testing_support::SourceDir() / "sample";
  std::vector<std::string> lines;
  const std::string paste = testing_support::ReadFile(root / "download" / "hafas.txt");
  size_t start = 0;
  for (size_t end; (end = paste.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(paste.substr(start, end - start));
  const viewer::HafasResult r = viewer::ParseHafas(lines);
  ASSERT_EQ(r.rows.size(), 3u);
  ASSERT_TRUE(r.from && r.to);
  std::string text;
  ASSERT_TRUE(r.number);
  for (const std::string& line : viewer::TimetableLines(*r.from, *r.to, r.rows, *r.number)) text += line + "\r\n";
  const fs::path table = root / "scenery" / "przyklad" / "rozklad.txt";
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) testing_support::WriteFile(table, text);
  EXPECT_EQ(testing_support::ReadFile(table), text);
}

// "Generuj" writes the pasted train into the header, not the sample values of another train, and
// leaves the file last viewed alone: "Zapisz" then asks for a name, and a bare one goes into
// "scenery\" with ".txt", where the list finds it; another existing file is replaced only when
// the user says so.
TEST_F(TimetableWindow, GeneratedTableNamesItsTrainAndIsSavedUnderANewName) {
  std::string table;
  for (int i = 0; i < 12; ++i) table += "linia " + std::to_string(i) + "\r\n";
  Write("scenery/trasa/Rozklad.txt", table);
  Write("scenery/Inny.txt", "inny\r\n");
  TFRozklad* w = RozkladWindow();
  w->PageControl1->setCurrentWidget(w->TabShTorvida);
  w->LiBoTxt->setCurrentRow(w->LiBoTxt->count() - 1);
  ASSERT_EQ(w->EdTorvidaPlik->text(), "scenery\\trasa\\Rozklad.TXT");
  w->MeHafas->setPlainText(plat::QStringFromCp1250(C(kPaste)));
  w->BuHafasAnalizujClick();
  w->EdTyp->setText("TLK");
  w->Button1Click();
  const std::string made = plat::Cp1250FromQString(w->MeRozklad->toPlainText());
  for (const char* sample : {"ROJ21250", "88%", "EN57"}) EXPECT_EQ(made.find(sample), std::string::npos) << sample;
  EXPECT_NE(made.find(C("| TLK_Pociąg_IC_5310")), std::string::npos) << made.substr(0, 200);
  EXPECT_EQ(w->EdTorvidaPlik->text(), "");

  w->BuTorvidaZapiszClick();
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery/trasa/Rozklad.txt"), table);
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("Plik"), std::string::npos);

  w->EdTorvidaPlik->setText("Inny");
  asker.Push(plat::AskAnswer::No);
  w->BuTorvidaZapiszClick();
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery/Inny.txt"), "inny\r\n");
  EXPECT_EQ(asker.Questions().size(), 2u);

  w->EdTorvidaPlik->setText("Nowy");
  w->BuTorvidaZapiszClick();
  EXPECT_EQ(w->EdTorvidaPlik->text(), "scenery\\Nowy.txt");
  EXPECT_NE(testing_support::ReadFile(dir / "scenery/Nowy.txt").find("TLK_Pociąg_IC_5310"_cp.data()), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "Nowy"));
  EXPECT_EQ(w->LiBoTxt->findItems("Nowy", Qt::MatchExactly).size(), 1);
  EXPECT_EQ(asker.Questions().size(), 2u);
}

// Five pasted lines stay too few when the paste ends with a line end.
TEST_F(TimetableWindow, AFiveLinePasteEndingInALineEndIsTooShort) {
  TFRozklad* w = RozkladWindow();
  w->MeHafas->setPlainText("1\n2\n3\n4\n5\n");
  EXPECT_FALSE(w->BuHafasAnalizuj->isEnabled());
  w->MeHafas->setPlainText("1\n2\n3\n4\n5\n6");
  EXPECT_TRUE(w->BuHafasAnalizuj->isEnabled());
  EXPECT_EQ(viewer::PastedLineCount(""), 0);
  EXPECT_EQ(viewer::PastedLineCount("a\n\n"), 2);
}
