// The ATS window in an ATS 2009 root (sample/ats copied into a scratch root): choosing "probna"
// loads it; "Zapisz plik VSF ze scenerią" writes vsfdata\probna.VSF and "Otwórz Edytor VSF"
// opens it; "Eksportuj pliki do tego katalogu" sends the editor's ATS export there; switches are
// saved to liniar.dat and building types to budynki.dat. Page changes keep unsaved edits; a
// scenery that cannot be read leaves every save going to the one loaded; damaged lists and names
// that would leave their folders are refused.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QPainter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TramSample.h"
#include "convert/ExportTargets.h"
#include "convert/Fexport.h"
#include "foreign/Ats2009.h"
#include "foreign/Export.h"
#include "foreign/F_ats.h"
#include "launcher/Fmain.h"
#include "launcher/Scenerylist.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

const fs::path kProbna = "data/maps/probna";

std::string ShownText(const QLineEdit* e) { return plat::Cp1250FromQString(e->text()); }
std::string ShownText(const QListWidgetItem* i) { return i ? plat::Cp1250FromQString(i->text()) : "(none)"; }

int RowOf(const QListWidget* list, const std::string& text) {
  for (int i = 0; i < list->count(); ++i)
    if (ShownText(list->item(i)) == text) return i;
  return -1;
}

class Ats2009Window : public ::testing::Test {
 protected:
  Ats2009Window() {
    fs::copy(testing_support::SourceDir() / "sample/ats", scratch.path(), fs::copy_options::recursive);
    savedIni = std::move(ProgramIni);
    ProgramIni = std::make_unique<plat::IniFile>(scratch / "VARNOLET.INI");
    saved = Faces();
    Faces().editor = [this]() -> QWidget* {
      ++editorOpened;
      return nullptr;
    };
    Faces().editorOpenStore = [this](const std::string& name) {
      storesOpened.push_back(name);
      return true;
    };
    Faces().installer = []() -> QWidget* { return nullptr; };
    Faces().installerOpenPending = [this] { ++installerPending; };
    Faces().survey = [this]() -> QWidget* {
      ++surveyOpened;
      return nullptr;
    };
    savedOpener = DocumentOpenerRef();
    DocumentOpenerRef() = [this](const std::string& url) {
      urls.push_back(url);
      return true;
    };
    savedHost = ServerHost;
  }
  ~Ats2009Window() override {
    Faces() = saved;
    DocumentOpenerRef() = savedOpener;
    ProgramIni = std::move(savedIni);
    ServerHost = savedHost;
  }
  // The window shown, with "probna" chosen.
  void Choose(TF_ATS& window, const std::string& scenery) {
    const int row = RowOf(window.ListBoxS, scenery);
    ASSERT_GE(row, 0) << scenery;
    window.ListBoxS->setCurrentRow(row);
  }

  ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  plat::ScriptedAsker asker;
  plat::AskerScope askerScope{&asker};
  foreign_test::KeepStoreOrigin origin;
  std::unique_ptr<plat::IniFile> savedIni;
  FaceWindows saved;
  DocumentOpener savedOpener;
  std::string savedHost;
  int editorOpened = 0, installerPending = 0, surveyOpened = 0;
  std::vector<std::string> storesOpened, urls;
};

}  // namespace

TEST_F(Ats2009Window, MakesTheVsfFileAndSetsTheExportFolder) {
  store::BinManager caller;  // the editor's store, current throughout
  TF_ATS window;
  window.show();
  EXPECT_EQ(ProgramIni->ReadString("VARNOLET", "purpose", ""), "ats");
  EXPECT_EQ(window.PageControl->currentWidget(), window.TaShSelect);
  ASSERT_EQ(window.ListBoxS->count(), 2);
  EXPECT_EQ(ShownText(window.ListBoxS->item(0)), "gdansk0000_0000");
  EXPECT_EQ(ShownText(window.ListBoxS->item(1)), "probna");
  EXPECT_FALSE(window.PageControl->isTabVisible(window.PageControl->indexOf(window.TaShStruct)));
  EXPECT_FALSE(window.PageControl->isTabVisible(window.PageControl->indexOf(window.TaShTrams)));
  EXPECT_TRUE(window.PageControl->isTabVisible(window.PageControl->indexOf(window.TabShSwitch)));

  // Nothing chosen: the buttons of a scenery do nothing and say nothing.
  window.Button1Click();
  window.BuExportClick();
  window.BuTxtClick();
  window.Button15Click();
  window.BuStructLoadClick();
  window.BuStructSaveClick();
  EXPECT_FALSE(fs::exists(scratch / "vsfdata"));
  EXPECT_TRUE(window.EdExport->text().isEmpty());
  EXPECT_TRUE(asker.Questions().empty());

  Choose(window, "probna");
  EXPECT_EQ(window.State & 1u, 1u);
  EXPECT_EQ(window.Scenery, "probna");
  EXPECT_EQ(window.Map.TramCount(), 3);
  EXPECT_TRUE(window.PageControl->isTabVisible(window.PageControl->indexOf(window.TaShStruct)));
  EXPECT_TRUE(window.PageControl->isTabVisible(window.PageControl->indexOf(window.TaShTrams)));

  window.Button1->click();
  const fs::path vsf = scratch / "vsfdata/probna.VSF";
  ASSERT_TRUE(fs::exists(vsf));
  EXPECT_EQ(store::CurrentStore, &caller);
  {
    store::BinManager bin;
    std::string error;
    ASSERT_EQ(bin.LoadFromFile(vsf, &error), store::VsfLoad::Loaded) << error;
    int turnouts = 0, linkedTracks = 0, tracks = 0, vehicles = 0;
    for (int n = 1; n < bin.SlotCount(); ++n) {
      const store::VsfRecord* r = bin.SlotAt(n);
      const uint16_t kind = r->kind.Get();
      turnouts += kind == 0x4011;
      vehicles += kind == 0xB000;
      if ((kind & 0xF018) == 0x4000 && (kind & 7) != 0) {
        ++tracks;
        linkedTracks += r->end1Link.Get() != 0 || r->end2Link.Get() != 0;
      }
    }
    EXPECT_EQ(turnouts, 2);
    EXPECT_GT(tracks, 4);
    EXPECT_EQ(linkedTracks, tracks);
    EXPECT_EQ(vehicles, 6);  // trams 1 and 2, each a body and two bogies
    store::CurrentStore = &caller;
  }
  window.Button2->click();
  EXPECT_EQ(storesOpened, std::vector<std::string>{"probna.VSF"});
  EXPECT_EQ(editorOpened, 0);

  // Made again, the file the editor may have changed is replaced only when the user says so.
  WriteFile(vsf, "edited");
  asker.Push(plat::AskAnswer::Cancel);
  window.Button1Click();
  EXPECT_EQ(ReadFile(vsf), "edited");
  ASSERT_EQ(asker.Questions().size(), 1u);
  window.Button1Click();
  EXPECT_NE(ReadFile(vsf), "edited");

  window.BuExport->click();
  EXPECT_EQ(ShownText(window.EdExport), "data\\maps\\probna");
  EXPECT_EQ(ProgramIni->ReadString("ATS", "export", ""), "data\\maps\\probna");
  // The editor's "Eksport do ATS 2009" of the imported file writes the map set back there.
  {
    convert::ForeignExportHooks().ats2009 = foreign::ExportAts2009;
    store::BinManager bin;
    std::string error;
    ASSERT_EQ(bin.LoadFromFile(vsf, &error), store::VsfLoad::Loaded) << error;
    store::CurrentStore = &caller;
    fs::remove(scratch.path() / kProbna / "liniar.dat");
    TFExport dialog;
    dialog.ExportStore = &bin;
    dialog.ExportVsfName = "probna.VSF";
    dialog.show();
    // The folder's map set came from the simulator, not from this export: replaced on a yes.
    asker.Push(plat::AskAnswer::Yes);
    dialog.BuATSClick();
    convert::ForeignExportHooks() = {};
    EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
    foreign::AtsMap back;
    ASSERT_TRUE(back.LoadFromFolder(scratch.path() / kProbna, &error)) << error;
    EXPECT_EQ(back.lines.SwitchCount(), window.Map.lines.SwitchCount());
    EXPECT_EQ(back.TramCount(), 3);  // the trams of the folder stay
  }
  // A new window shows the folder the settings keep.
  window.close();
  TF_ATS again;
  again.show();
  EXPECT_EQ(ShownText(again.EdExport), "data\\maps\\probna");

  window.BuTxtClick();
  EXPECT_TRUE(fs::exists(scratch / "probna.TXT"));
  EXPECT_EQ(store::CurrentStore, &caller);
}

// Switches: the list starts at switch 1; the operation, the spring's direction and the decoder's
// ticks (bit j of the decoder word) are saved to liniar.dat. A page change keeps the edits.
TEST_F(Ats2009Window, SwitchesAreEditedAndSaved) {
  TF_ATS window;
  window.show();
  Choose(window, "probna");
  const int count = window.Map.lines.SwitchCount();
  ASSERT_EQ(count, 3);
  window.PageControl->setCurrentWidget(window.TabShSwitch);
  ASSERT_EQ(window.LiBoSwitch->count(), count - 1);
  EXPECT_EQ(window.LiBoSwitch->currentRow(), 0);
  EXPECT_EQ(ShownText(window.LiBoSwitch->item(0)),
            foreign::AtsSwitchEntry(1, window.Map.lines.switches[1]));
  EXPECT_EQ(ShownText(window.LiBoSwitch->item(0)).rfind("1: ", 0), 0u);
  ASSERT_EQ(window.ChLiBoDecoder->count(), 18);
  EXPECT_EQ(ShownText(window.ChLiBoDecoder->item(15)), "do zaj.");
  EXPECT_TRUE(window.RaBuSwitch[window.Map.lines.switches[1].operation.Get()]->isChecked());

  window.LiBoSwitch->setCurrentRow(1);  // switch 2
  window.RaBuSwitch[3]->click();
  window.RaBuForced[1]->click();
  window.ChLiBoDecoder->item(2)->setCheckState(Qt::Checked);
  window.ChLiBoDecoder->item(17)->setCheckState(Qt::Checked);
  window.ChLiBoDecoder->item(17)->setCheckState(Qt::Unchecked);
  const foreign::AtsSwitch& edited = window.Map.lines.switches[2];
  EXPECT_EQ(edited.operation.Get(), 3);
  EXPECT_EQ(edited.springDirection.Get(), 1);
  EXPECT_EQ(edited.decoderLines.Get(), 4);

  // Away and back: nothing is read again, the edits stay.
  window.PageControl->setCurrentWidget(window.TaShSelect);
  window.PageControl->setCurrentWidget(window.TabShSwitch);
  EXPECT_EQ(window.Map.lines.switches[2].operation.Get(), 3);
  window.LiBoSwitch->setCurrentRow(1);
  EXPECT_TRUE(window.RaBuSwitch[3]->isChecked());
  EXPECT_TRUE(window.RaBuForced[1]->isChecked());
  EXPECT_EQ(window.ChLiBoDecoder->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(window.ChLiBoDecoder->item(3)->checkState(), Qt::Unchecked);

  window.Button15->click();
  foreign::AtsMap back;
  std::string error;
  ASSERT_TRUE(back.LoadFromFolder(scratch.path() / kProbna, &error)) << error;
  EXPECT_EQ(back.lines.switches[2].operation.Get(), 3);
  EXPECT_EQ(back.lines.switches[2].springDirection.Get(), 1);
  EXPECT_EQ(back.lines.switches[2].decoderLines.Get(), 4);
  EXPECT_EQ(back.lines.switches[1].operation.Get(), window.Map.lines.switches[1].operation.Get());

  // A choice of the scenery reads it again.
  window.Map.lines.switches[2].operation = 0;
  window.PageControl->setCurrentWidget(window.TaShSelect);
  window.ListBoxSClick();
  EXPECT_EQ(window.Map.lines.switches[2].operation.Get(), 3);
  EXPECT_TRUE(asker.Questions().empty());
}

// Structures: the types of gdansk0000_0000\structures.txt, the buildings of probna (one of a type
// past the list), the description of a type, a building's new type and place saved to budynki.dat.
TEST_F(Ats2009Window, BuildingsTakeTypesAndPlaces) {
  TF_ATS window;
  window.show();
  Choose(window, "probna");
  window.PageControl->setCurrentWidget(window.TaShStruct);
  ASSERT_EQ(window.LiBoStruTypes->count(), 2);
  EXPECT_EQ(ShownText(window.LiBoStruTypes->item(0)), "kamienica");
  ASSERT_EQ(window.LiBoStruList->count(), 3);
  EXPECT_EQ(ShownText(window.LiBoStruList->item(0)), "0\tkamienica (0)");
  EXPECT_EQ(ShownText(window.LiBoStruList->item(2)), "2\t??? (7)");

  window.LiBoStruList->setCurrentRow(0);
  EXPECT_EQ(ShownText(window.EdStruX), "-20");
  EXPECT_EQ(ShownText(window.EdStruAngle), "0");
  EXPECT_EQ(window.LiBoStruTypes->currentRow(), 0);
  EXPECT_EQ(window.DescriptionFile, "data\\objects\\buil\\building\\kamienica\\d0.txt");
  EXPECT_NE(window.MeStruct->toPlainText().indexOf("Kamienica"), -1);
  EXPECT_EQ(window.Map.buildings.Data().type[0].Get(), 0);  // showing it changed nothing

  window.LiBoStruTypes->setCurrentRow(1);
  EXPECT_EQ(window.Map.buildings.Data().type[0].Get(), 1);
  EXPECT_EQ(ShownText(window.LiBoStruList->item(0)), "0\tblok (1)");
  EXPECT_EQ(window.DescriptionFile, "data\\objects\\buil\\building\\blok\\d0.txt");
  window.EdStruX->setText("12,5");
  EXPECT_EQ(window.Map.buildings.Data().x[0].Get(), 12.5f);
  // A value past the range, a text, an empty field: nothing stored, told on leaving the field,
  // which then shows the stored value again.
  for (const char* junk : {"1e40", "abc", "", "15x"}) {
    SCOPED_TRACE(junk);
    const size_t asked = asker.Questions().size();
    window.EdStruY->setText(junk);
    EXPECT_EQ(window.Map.buildings.Data().y[0].Get(), 15.0f);
    emit window.EdStruY->editingFinished();
    ASSERT_EQ(asker.Questions().size(), asked + 1);
    EXPECT_NE(asker.Questions().back().text.find("Pole \"y\" przyjmuje liczbę od -10000000 do 10000000"_cp),
              std::string::npos)
        << asker.Questions().back().text;
    EXPECT_EQ(ShownText(window.EdStruY), "15");
  }

  // A type past the list selects none.
  window.LiBoStruList->setCurrentRow(2);
  EXPECT_EQ(window.LiBoStruTypes->currentRow(), -1);
  EXPECT_TRUE(window.DescriptionFile.empty());
  EXPECT_EQ(window.Map.buildings.Data().type[2].Get(), 7);

  window.BuStructSave->click();
  foreign::AtsBuildingTable saved;
  ASSERT_TRUE(saved.LoadFromFile(scratch.path() / kProbna / "budynki.dat"));
  EXPECT_EQ(saved.Data().type[0].Get(), 1);
  EXPECT_EQ(saved.Data().x[0].Get(), 12.5f);
  EXPECT_EQ(saved.Data().type[2].Get(), 7);

  // "Wczytaj struktury" reads the file again, dropping what was not saved.
  window.Map.buildings.Data().type[1] = 0;
  window.BuStructLoad->click();
  EXPECT_EQ(window.Map.buildings.Data().type[1].Get(), 1);
  ASSERT_EQ(window.LiBoStruList->count(), 3);
  EXPECT_EQ(ShownText(window.LiBoStruList->item(0)), "0\tblok (1)");

  // The description is written back with the system's line ends.
  window.LiBoStruList->setCurrentRow(0);
  const fs::path d0 = scratch / "data/objects/buil/building/blok/d0.txt";
  const std::string before = ReadFile(d0);
  fs::remove(d0);
  window.Button5->click();
  EXPECT_EQ(ReadFile(d0), before);
}

// A scenery that cannot be read is told and changes nothing: every save still goes to the one
// loaded. Names from structures.txt that would leave their folder give no description file;
// megabyte lines are cut; saves into what cannot be written are told.
TEST_F(Ats2009Window, DamagedInputIsToldAndKeptInside) {
  fs::create_directories(scratch / "data/maps/pusta");
  std::string list = "../../../etc x\r\nC:evil x\r\na\\b x\r\n";
  list += std::string(1 << 20, 'm') + " long\r\n" + std::string(1 << 20, 'n') + "\r\nok y\r\n";
  WriteFile(scratch / "data/maps/gdansk0000_0000/structures.txt", list);
  TF_ATS window;
  window.show();
  Choose(window, "probna");
  const int32_t operation = window.Map.lines.switches[1].operation.Get();
  Choose(window, "pusta");
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("liniad.dat"), std::string::npos);
  EXPECT_EQ(window.Scenery, "probna");
  EXPECT_EQ(window.Map.TramCount(), 3);
  window.PageControl->setCurrentWidget(window.TabShSwitch);
  window.RaBuSwitch[operation == 2 ? 1 : 2]->click();
  window.Button15Click();
  EXPECT_FALSE(fs::exists(scratch / "data/maps/pusta/liniar.dat"));
  foreign::AtsMap back;
  ASSERT_TRUE(back.LoadFromFolder(scratch.path() / kProbna));
  EXPECT_NE(back.lines.switches[1].operation.Get(), operation);

  window.PageControl->setCurrentWidget(window.TaShStruct);
  ASSERT_EQ(window.LiBoStruTypes->count(), 6);
  EXPECT_EQ(ShownText(window.LiBoStruTypes->item(4)), "");  // the line without a blank
  EXPECT_EQ(window.LiBoStruTypes->item(3)->text().size(), 255);
  for (int type : {0, 1, 2, 4}) {
    SCOPED_TRACE(type);
    window.LiBoStruTypes->setCurrentRow(type);
    EXPECT_TRUE(window.DescriptionFile.empty());
    window.Button5Click();
  }
  window.LiBoStruTypes->setCurrentRow(5);
  EXPECT_EQ(window.DescriptionFile, "data\\objects\\buil\\building\\ok\\d0.txt");
  EXPECT_FALSE(fs::exists(scratch / "etc"));

  // Files that cannot be replaced (a folder in their place): the reason is told.
  const size_t told = asker.Questions().size();
  fs::remove(scratch.path() / kProbna / "budynki.dat");
  fs::create_directories(scratch.path() / kProbna / "budynki.dat" / "x");
  window.BuStructSaveClick();
  EXPECT_EQ(asker.Questions().size(), told + 1);
  fs::remove(scratch.path() / kProbna / "liniar.dat");
  fs::create_directories(scratch.path() / kProbna / "liniar.dat" / "x");
  window.Button15Click();
  EXPECT_EQ(asker.Questions().size(), told + 2);
  // A "vsfdata" that is no folder: the import fails, is told, and the caller's store stays current.
  store::BinManager caller;
  WriteFile(scratch / "vsfdata", "");
  window.Button1Click();
  EXPECT_EQ(asker.Questions().size(), told + 3);
  EXPECT_EQ(store::CurrentStore, &caller);
  EXPECT_EQ(window.Map.store, nullptr);
}

// The service's pages: the version notes (the hint of BuFile1) and the news page open through the
// desktop, and only pages of the service; the picture opens the message to the author; the
// installer opens on the ATS site; after a fetched update a second click closes the window.
TEST_F(Ats2009Window, PagesOfTheServiceAndTheUpdate) {
  TF_ATS window;
  window.show();
  const std::string notes = TFMain::WebPage("/pl/Wersja/" + ProgramVersion.substr(0, ProgramVersion.rfind('.')));
  EXPECT_EQ(plat::Cp1250FromQString(window.BuFile1->toolTip()), notes);
  window.BuFile1->click();
  window.BitBtnFollow->click();
  EXPECT_EQ(urls, (std::vector<std::string>{notes, TFMain::WebPage("/f/")}));
  for (const char* other : {"file:///etc/passwd", "C:\\Windows\\calc.exe", "https://elsewhere.example/pl/"}) {
    window.BuFile1->setToolTip(other);
    window.BuFile1Click();
  }
  EXPECT_EQ(urls.size(), 2u);

  CurrentSurvey = 5;
  window.ImageMagClick();
  EXPECT_EQ(surveyOpened, 1);
  EXPECT_EQ(CurrentSurvey, 0);
  window.Button4->click();
  EXPECT_EQ(installerPending, 1);
  EXPECT_EQ(ServerHost.rfind("ats2009.", 0), 0u);

  const std::string savedRun = FileToRun;
  window.BuVer->click();  // nothing waits: the window stays
  EXPECT_TRUE(window.isVisible());
  FileToRun = "VARNOLET-NEW.EXE";
  window.BuVer->click();
  EXPECT_EQ(plat::Cp1250FromQString(window.BuVer->text()), "Zamknij i zainstaluj nową wersję"_cp.data());
  EXPECT_TRUE(window.isVisible());
  window.BuVer->click();
  EXPECT_FALSE(window.isVisible());
  FileToRun = savedRun;
}

// sample/ats's structures: two types in data\maps\gdansk0000_0000\structures.txt with their
// descriptions, three buildings in probna's budynki.dat (the third of a type past the list), each
// file reading back byte for byte. VARNOLET_WRITE_SAMPLES=1 writes them anew.
TEST(AtsSample, StructuresOfTheSampleRoot) {
  const fs::path root = testing_support::SourceDir() / "sample/ats";
  foreign::AtsBuildingTable table;
  const struct {
    float x, y, angle;
    int type;
  } buildings[] = {{-20, 15, 0, 0}, {10, 15, 90, 1}, {40, -15, 180, 7}};
  table.Data().count = 3;
  for (int i = 0; i < 3; ++i) {
    table.Data().x[i] = buildings[i].x, table.Data().y[i] = buildings[i].y;
    table.Data().angle[i] = buildings[i].angle, table.Data().type[i] = buildings[i].type;
  }
  const std::string types =
      "kamienica kamienica z czerwonej cegły, trzy piętra\r\nblok blok mieszkalny z wielkiej płyty\r\n"_cp.data();
  const std::string kamienica = "Kamienica z czerwonej cegły\r\nwysokość 14 m\r\n"_cp.data();
  const std::string blok = "Blok mieszkalny\r\nwysokość 30 m\r\n"_cp.data();
  const fs::path typesFile = root / "data/maps/gdansk0000_0000/structures.txt";
  const fs::path objects = root / "data/objects/buil/building";
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) {
    fs::create_directories(typesFile.parent_path());
    fs::create_directories(objects / "kamienica");
    fs::create_directories(objects / "blok");
    WriteFile(typesFile, types);
    WriteFile(objects / "kamienica/d0.txt", kamienica);
    WriteFile(objects / "blok/d0.txt", blok);
    ASSERT_TRUE(table.SaveToFile(root / kProbna / "budynki.dat"));
  }
  EXPECT_EQ(ReadFile(typesFile), types);
  EXPECT_EQ(ReadFile(objects / "kamienica/d0.txt"), kamienica);
  EXPECT_EQ(ReadFile(objects / "blok/d0.txt"), blok);
  EXPECT_EQ(foreign::AtsStructureTypes(typesFile), (std::vector<std::string>{"kamienica", "blok"}));
  foreign::AtsBuildingTable read;
  std::string error;
  ASSERT_TRUE(read.LoadFromFile(root / kProbna / "budynki.dat", &error)) << error;
  EXPECT_EQ(read.Count(), 3);
  ScratchDir scratch;
  ASSERT_TRUE(read.SaveToFile(scratch / "budynki.dat"));
  EXPECT_EQ(ReadFile(scratch / "budynki.dat"), ReadFile(root / kProbna / "budynki.dat"));
}

// The tram page of probna: the list of its trams with their model parts, the grid and panel of the
// one picked, its consist drawn from the pictures of sample/ats/data/trams, a distance typed for
// bogie 2 placing both bogies on the segment, the count cut into its range, and tram.dat saved
// and read back by choosing the scenery again.
TEST_F(Ats2009Window, TramsOfTheScenery) {
  {
    TF_ATS bare;
    bare.show();
    bare.Button3Click();  // no scenery: nothing is written, nothing said
    EXPECT_TRUE(asker.Questions().empty());
  }
  const std::string before = ReadFile(scratch / "data/maps/probna/tram.dat");
  fs::remove(scratch / "data/maps/probna/tram.dat");
  WriteFile(scratch / "data/maps/probna/tram.dat", before);
  TF_ATS window;
  window.PictureChoice = [](int) { return 0; };
  window.show();
  ASSERT_EQ(window.Catalogue->Pictures.size(), 2u);
  Choose(window, "probna");
  window.PageControl->setCurrentWidget(window.TaShTrams);
  ASSERT_EQ(window.LiViTrams->topLevelItemCount(), 3);
  const QTreeWidgetItem* first = window.LiViTrams->topLevelItem(0);
  const std::vector<std::string> row0 = {"0", "Poland", "Gdansk", "2006", "T1250"};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(plat::Cp1250FromQString(first->text(c)), row0[size_t(c)]);
  EXPECT_EQ(plat::Cp1250FromQString(window.LiViTrams->topLevelItem(2)->text(4)), "T1251");
  EXPECT_EQ(ShownText(window.EdTramCount), "3");
  EXPECT_EQ(window.ShownTram, window.Map.StartTram());

  window.LiViTrams->topLevelItem(1)->setSelected(true);
  window.LiViTrams->setCurrentItem(window.LiViTrams->topLevelItem(1));
  EXPECT_EQ(window.ShownTram, 1);
  auto cell = [&](int r, int c) { return plat::Cp1250FromQString(window.StGrTram->item(r, c)->text()); };
  EXPECT_EQ(cell(0, 1), "Wózek 1"_cp.data());
  EXPECT_EQ(cell(1, 0), "Łamana nr"_cp.data());
  EXPECT_EQ(cell(1, 1), "1");
  EXPECT_EQ(cell(3, 1), "-18");
  EXPECT_EQ(cell(5, 2), "90\xB0");
  EXPECT_EQ(cell(6, 1), "2");  // link B
  EXPECT_EQ(cell(6, 2), "0");  // link A
  EXPECT_EQ(ShownText(window.EdNumer), "1302");
  EXPECT_EQ(window.CoBoLinia->currentIndex(), 1);
  EXPECT_EQ(plat::Cp1250FromQString(window.CoBoCountry->currentText()), "Poland");
  EXPECT_EQ(plat::Cp1250FromQString(window.CoBoModel->currentText()), "T1250");
  // The consist 0 - 1 - 2 from its first tram: two t1250 pictures and a t1251, from x = -1.
  const foreign::AtsTramsList& c = *window.Catalogue;
  const int w1250 = c.PictureOf("data\\trams\\Poland0000\\Gdansk0000\\y2006\\t1250.txt")->image.width();
  const int w1251 = c.PictureOf("data\\trams\\Poland0000\\Gdansk0000\\y2006\\t1251.txt")->image.width();
  EXPECT_EQ(window.ConsistImage.width(), 2 * w1250 + w1251 - 1);

  // A distance for bogie 2 places both bogies on polyline 1, segment 0.
  foreign::AtsTram& tram = window.Map.trams.Data().trams[1];
  window.StGrTram->item(2, 1)->setText("0");
  window.StGrTram->item(7, 1)->setText("3");
  window.StGrTram->item(7, 2)->setText("11,5");
  const foreign::AtsPolyline& line = window.Map.lines.polylines[1];
  const double dx = line.vertices[1].x - line.vertices[0].x, dy = line.vertices[1].y - line.vertices[0].y;
  const double len = std::hypot(dx, dy);
  EXPECT_NEAR(tram.Float(foreign::AtsTram::kBogieX + 1), line.vertices[0].x + 11.5 * dx / len, 1e-3);
  EXPECT_NEAR(tram.Float(foreign::AtsTram::kBogieY), line.vertices[0].y + 3 * dy / len, 1e-3);
  EXPECT_EQ(tram.Float(foreign::AtsTram::kAngle), tram.Float(foreign::AtsTram::kAngle + 1));
  EXPECT_EQ(cell(7, 2), "11,5");  // the row typed into stays as typed
  EXPECT_EQ(cell(3, 2), plat::FormatFloat("0.######", tram.Float(foreign::AtsTram::kBogieX + 1)));
  // Row 3 keeps nothing typed; the next refresh shows the tram's x again.
  const float x = tram.Float(foreign::AtsTram::kBogieX);
  window.StGrTram->item(3, 1)->setText("999");
  EXPECT_EQ(tram.Float(foreign::AtsTram::kBogieX), x);
  window.ShowTram();
  EXPECT_EQ(cell(3, 1), plat::FormatFloat("0.######", x));
  // A text that is no number of the row's range keeps the tram as it was and names the row; an
  // emptied link is "none" (-1).
  const struct {
    int row, column;
    const char* text;
    const char* named;
  } junk[] = {{1, 2, "abc", "Łamana nr"},     {1, 2, "", "Łamana nr"},   {2, 1, "1e999", "Odcinek nr"},
              {6, 2, "-", "Poprz/Nast"},      {6, 1, "nan", "Poprz/Nast"}, {7, 1, "1e40", "Dystans"},
              {8, 1, "6O", "Na łuku"},         {9, 2, "0.5", "Zwrot"},    {2, 2, "3000000000", "Odcinek nr"}};
  const foreign::AtsTram tramBefore = tram;
  for (const auto& j : junk) {
    const size_t asked = asker.Questions().size();
    window.StGrTram->item(j.row, j.column)->setText(j.text);
    EXPECT_EQ(std::memcmp(&tram, &tramBefore, sizeof tram), 0) << j.row << " " << j.text;
    ASSERT_EQ(asker.Questions().size(), asked + 1) << j.row << " " << j.text;
    EXPECT_NE(asker.Questions().back().text.find(plat::Cp1250FromUtf8(j.named)), std::string::npos);
  }
  window.StGrTram->item(6, 2)->setText("");
  EXPECT_EQ(tram.words[foreign::AtsTram::kLinkA].Get(), -1);
  window.StGrTram->item(6, 2)->setText("0");

  // The panel's fields.
  window.ChBoLacze4->click();
  window.RaBuTyp[1]->click();
  window.CoBoLinia->setCurrentIndex(15);
  window.EdNumer->setText("abc");  // no number: the side number stays
  window.EdNumerChange();
  EXPECT_EQ(tram.words[foreign::AtsTram::kSideNumber].Get(), 1302);
  window.EdNumer->setText("1");
  window.EdNumerChange();
  window.ChBoPrzetw->click();
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(tram.words)[foreign::AtsTram::kCouplingsByte] & 4, 4);
  EXPECT_EQ(tram.words[foreign::AtsTram::kVehicleType].Get(), 1);
  EXPECT_EQ(tram.words[foreign::AtsTram::kLine].Get(), 15);
  EXPECT_EQ(tram.words[foreign::AtsTram::kSideNumber].Get(), 1);
  EXPECT_EQ(tram.words[foreign::AtsTram::kConverter].Get(), window.ChBoPrzetw->isChecked() ? 1 : 0);

  window.Button3->click();
  const foreign::AtsTrams saved = [&] {
    foreign::AtsTrams t;
    EXPECT_TRUE(t.LoadFromFolder(scratch.path() / kProbna));
    return t;
  }();
  EXPECT_EQ(std::memcmp(&saved.Data(), &window.Map.trams.Data(), sizeof(foreign::AtsTrams::Image)), 0);
  // Choosing probna again reads the same trams back.
  const std::string written = ReadFile(scratch / "data/maps/probna/tram.dat");
  window.Map.trams.Data().trams[1].words[foreign::AtsTram::kSideNumber] = 7;
  window.PageControl->setCurrentWidget(window.TaShSelect);
  window.ListBoxSClick();
  EXPECT_EQ(window.Map.trams.Data().trams[1].words[foreign::AtsTram::kSideNumber].Get(), 1);
  EXPECT_EQ(ReadFile(scratch / "data/maps/probna/tram.dat"), written);

  // The count: past 100, a text or an emptied field changes nothing and is told on leaving the
  // field, which then shows the count again; a good count is followed by the list.
  window.PageControl->setCurrentWidget(window.TaShTrams);
  const int32_t count = window.Map.TramCount();
  for (const char* junk : {"150", "abc", "", "2x"}) {
    SCOPED_TRACE(junk);
    const size_t asked = asker.Questions().size();
    window.EdTramCount->setText(junk);
    window.EdTramCountChange();
    EXPECT_EQ(window.Map.TramCount(), count);
    emit window.EdTramCount->editingFinished();
    ASSERT_EQ(asker.Questions().size(), asked + 1);
    EXPECT_NE(asker.Questions().back().text.find("Ilość tramwajów\" przyjmuje liczbę całkowitą od 0 do 100"_cp),
              std::string::npos)
        << asker.Questions().back().text;
    EXPECT_EQ(ShownText(window.EdTramCount), std::to_string(count));
  }
  window.EdTramCount->setText("1");
  window.EdTramCountChange();
  EXPECT_EQ(window.Map.TramCount(), 1);
  EXPECT_EQ(window.LiViTrams->topLevelItemCount(), 1);
  window.EdTramStart->setText("7");
  window.EdTramStartChange();
  EXPECT_EQ(window.Map.StartTram(), 1);
}

// sample/ats/data/trams: two models of our own with small pictures; the catalogue finds both.
// VARNOLET_WRITE_SAMPLES=1 draws the pictures anew.
TEST(AtsSample, TramModelsOfTheSampleRoot) {
  const fs::path root = testing_support::SourceDir() / "sample/ats";
  const fs::path gdansk = root / "data/trams/Poland0000/Gdansk0000/y2006";
  const struct {
    const char* name;
    int width;
    QColor colour;
  } models[] = {{"t1250", 160, QColor(200, 40, 40)}, {"t1251", 120, QColor(230, 200, 40)}};
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) {
    fs::create_directories(gdansk);
    for (const auto& m : models) {
      WriteFile(gdansk / (std::string(m.name) + ".txt"), std::string("Tramwaj ") + m.name + "\r\n");
      QImage image(m.width, 48, QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter p(&image);
      p.fillRect(4, 8, m.width - 8, 30, m.colour);
      p.fillRect(10, 40, 16, 6, Qt::black);
      p.fillRect(m.width - 26, 40, 16, 6, Qt::black);
      p.end();
      ASSERT_TRUE(image.save(QString::fromStdString((gdansk / (std::string(m.name) + ".jpg")).string()), "JPG", 90));
    }
  }
  testing_support::WorkingDir cwd(root);
  foreign::AtsTramsList list;
  ASSERT_EQ(list.Models.size(), 2u);
  ASSERT_EQ(list.Pictures.size(), 2u);
  for (const auto& m : models) {
    SCOPED_TRACE(m.name);
    const std::string model = std::string("data\\trams\\Poland0000\\Gdansk0000\\y2006\\") + m.name + ".txt";
    const foreign::AtsTramsList::Picture* p = list.PictureOf(model);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->image.size(), QSize(m.width, 48));
  }
}
