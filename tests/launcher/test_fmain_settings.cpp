// The settings tab on a copy of the sample root: a user of mode 1 gives the second simulator its
// own window size, picks a weather that always replaces the scenery's, and starts; the stand-in's
// record shows the executable, its settings file and the weather.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "launcher/Fstart.h"
#include "launcher/Scenerylist.h"
#include "launcher/Simsettings.h"
#include "launcher/Weather.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "shell/Fpreview.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "support/WhenReady.h"
#include "support/WindowText.h"

namespace fs = std::filesystem;

namespace {

using testing_support::S;

class SettingsTab : public RootTest {
 protected:
  void SetUp() override {
    fs::copy(testing_support::SourceDir() / "sample", root_.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* leftover : {"VARNOLET.INI", "standin-run.txt", "VK45.EXE", "SIM2.EXE"})
      fs::remove(root_ / leftover);
    fs::copy_file(STANDIN_SIMULATOR, root_ / "VK45.EXE");
    fs::copy_file(STANDIN_SIMULATOR, root_ / "SIM2.EXE");
    OpenIni().WriteString("VARNOLET", "lang", "pl");
    UserMode = 1;
    savedRandom_ = TFMain::StartRandom;
  }
  void TearDown() override {
    delete FMain;
    UserMode = 0;
    TFMain::StartRandom = savedRandom_;
  }
  void Open() {
    new TFMain();
    FMain->show();
  }
  int Row(QListWidget* list, const std::string& prefix) {
    for (int i = 0; i < list->count(); ++i)
      if (S(list->item(i)->text()).rfind(prefix, 0) == 0) return i;
    return -1;
  }
  std::string WaitForRecord() {
    for (int i = 0; i < 500; ++i) {
      if (Exists("standin-run.txt")) {
        std::string record = Read("standin-run.txt");
        if (record.find("--- end ---") != std::string::npos &&
            record.rfind("--- end ---") > record.find("scenery\\"))
          return record;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Exists("standin-run.txt") ? Read("standin-run.txt") : std::string();
  }
  std::function<int(int)> savedRandom_;
};

TEST_F(SettingsTab, ASecondSimulatorGetsItsOwnSettingsAndTheWeather) {
  Open();
  // Both stand-ins are big enough to be simulators.
  ASSERT_EQ(FMain->ListBoxEXE->count(), 2);
  ASSERT_EQ(FMain->CBoxWybierzExe->count(), 2);
  const int sim2 = Row(FMain->ListBoxEXE, "SIM2.EXE\t");
  ASSERT_GE(sim2, 0);
  FMain->ListBoxEXE->setCurrentRow(sim2);
  FMain->ListBoxEXEClick();
  EXPECT_EQ(FMain->SettingsSection, "SIM2.EXE");
  EXPECT_EQ(S(FMain->CBoxWybierzExe->currentText()).substr(0, 8), "SIM2.EXE");
  ASSERT_TRUE(FMain->ChBoGlobals->isChecked());

  // Own settings: the full-screen box shows that SIM2.EXE has none yet.
  FMain->ChBoGlobals->click();
  EXPECT_EQ(ProgramIni->ReadString("SIM2.EXE", "globals", ""), "0");
  EXPECT_EQ(FMain->ChBoSetFull->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(FMain->ListBoxRes->currentRow(), -1);
  const int small = Row(FMain->ListBoxRes, "640 ");
  ASSERT_GE(small, 0) << FMain->ListBoxRes->count() << " " << FMain->ChBoSetFull->checkState();
  FMain->ListBoxRes->setCurrentRow(small);
  FMain->ListBoxResClick();
  EXPECT_EQ(ProgramIni->ReadString("SIM2.EXE", "width", ""), "640");
  EXPECT_EQ(ProgramIni->ReadString("SIM2.EXE", "height", ""), "480");
  // The same row again: no own size; once more: the size again.
  FMain->ListBoxResClick();
  EXPECT_FALSE(ProgramIni->ValueExists("SIM2.EXE", "width"));
  FMain->ListBoxRes->setCurrentRow(small);
  FMain->ListBoxResClick();
  EXPECT_EQ(ProgramIni->ReadString("SIM2.EXE", "width", ""), "640");
  FMain->ChBoSound->click();  // grayed → ticked: an own value
  EXPECT_EQ(ProgramIni->ReadString("SIM2.EXE", "soundenabled", ""), "1");
  EXPECT_FALSE(ProgramIni->ValueExists("TORVIDA", "exemask"));

  // The downloaded weathers of the sample were merged; "Noc", always.
  const int noc = Row(FMain->LiBoMeteo, "Noc");
  ASSERT_GE(noc, 0);
  FMain->CoBoSetMeteo->setCurrentIndex(1);
  FMain->LiBoMeteo->setCurrentRow(noc);
  FMain->LiBoMeteoClick();
  EXPECT_EQ(ProgramIni->ReadString("TORVIDA", "setmeteo", ""), "1Noc");
  EXPECT_EQ(S(FMain->EditMeteoName->text()), "Noc");

  auto items = FMain->ListBoxSc->findItems("kursy", Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  FMain->ListBoxSc->setCurrentItem(items.front());
  FMain->ListBoxScClick();
  EXPECT_EQ(FMain->ListBoxEXE->currentRow(), sim2);  // the user's last choice
  // "Zawsze dla tej scenerii" keeps the executable with the scenery.
  ASSERT_TRUE(FMain->ChBoExeScn->isEnabled());
  FMain->ChBoExeScn->click();
  EXPECT_EQ(ProgramIni->ReadString("SCENERY", FMain->ListedScenery->fileName, ""), "SIM2.EXE");
  FMain->ListBoxSk->setCurrentRow(0);
  FMain->ListBoxSkClick();
  ASSERT_TRUE(FMain->ButtonStart->isEnabled());
  testing_support::WhenReady answer([] { return FMain && FMain->FStart && FMain->FStart->isVisible(); },
                                    [] { FMain->FStart->findChild<QPushButton*>("Button2")->click(); });
  FMain->ButtonStart->click();
  const std::string record = WaitForRecord();
  EXPECT_EQ(record.substr(0, 18), "program: SIM2.EXE\n") << record;
  EXPECT_NE(record.find("width 640\nheight 480\n"), std::string::npos) << record;
  EXPECT_NE(record.find("sky skj_noc.t3d endsky"), std::string::npos) << record;
  EXPECT_EQ(record.find("skj_rano"), std::string::npos) << record;
  EXPECT_TRUE(asker_.Questions().empty());
}

TEST_F(SettingsTab, WeatherEditorProposesNamesAndKeepsWeathers) {
  Open();
  const int rano = Row(FMain->LiBoMeteo, "Rano");
  ASSERT_GE(rano, 0);
  FMain->LiBoMeteo->setCurrentRow(rano);
  FMain->LiBoMeteoClick();
  EXPECT_FALSE(FMain->BuMeteoSave->isEnabled());
  EXPECT_TRUE(FMain->BuMeteoDel->isEnabled());
  // A changed light direction proposes a new name; an empty y means 300.
  FMain->EdY->setText("");
  FMain->EdMeteoChange(FMain->EdY);
  EXPECT_EQ(S(FMain->EditMeteoName->text()), "Rano 1");
  ASSERT_TRUE(FMain->CurrentLight);
  EXPECT_EQ(FMain->CurrentLight->direction.y, 300);
  EXPECT_TRUE(FMain->BuMeteoSave->isEnabled());
  FMain->BuMeteoSaveClick();
  EXPECT_TRUE(ProgramIni->ValueExists("METEO.TXT", "Rano 1"));
  EXPECT_EQ(S(FMain->LiBoMeteo->currentItem()->text()), "Rano 1");
  // A colour from the dialog.
  TFMain::PickColour = [](const QColor&) { return QColor(255, 0, 0); };
  FMain->PaColorClick(FMain->PaFog);
  TFMain::PickColour = [](const QColor& c) { return c; };
  EXPECT_EQ(S(FMain->EditMeteoName->text()), "Rano 2");
  ASSERT_TRUE(FMain->CurrentAtmo);
  EXPECT_EQ(FMain->CurrentAtmo->colour2, 0x0000FFu);
  FMain->EditMeteoName->setText("Rano 1");
  FMain->EditMeteoNameChange();
  ASSERT_TRUE(FMain->BuMeteoDel->isEnabled());
  FMain->BuMeteoDelClick();
  EXPECT_FALSE(ProgramIni->ValueExists("METEO.TXT", "Rano 1"));
  EXPECT_EQ(Row(FMain->LiBoMeteo, "Rano 1"), -1);
  // The sample's skies are listed with their textures.
  EXPECT_GE(FMain->CoBoSky->findText("skj_rano.t3d=skj_rano.jpg"), 0);
  EXPECT_EQ(ProgramIni->ReadString("SKY", "skj_noc.t3d", ""), "skj_noc.jpg");
}

// Text that is no whole number (a word, a number too large for one) leaves the weather's value
// as it was; leaving the field puts the value back and says why. An empty field is the default.
TEST_F(SettingsTab, WeatherFieldsRefuseTextThatIsNoNumber) {
  Open();
  const int rano = Row(FMain->LiBoMeteo, "Rano");
  ASSERT_GE(rano, 0);
  FMain->LiBoMeteo->setCurrentRow(rano);
  FMain->LiBoMeteoClick();
  ASSERT_TRUE(FMain->CurrentLight);
  ASSERT_TRUE(FMain->CurrentAtmo);
  FMain->EdX->setText("4");
  FMain->EdMeteoChange(FMain->EdX);
  FMain->EdStart->setText("1500");
  FMain->EdMeteoChange(FMain->EdStart);
  ASSERT_EQ(FMain->CurrentLight->direction.x, 4);
  ASSERT_EQ(FMain->CurrentAtmo->distance1, 1500);
  for (const QString& junk : {QString("abc"), QString("1e999"), QString("nan"), QString(1 << 20, QChar('9'))}) {
    SCOPED_TRACE(junk.left(10).toStdString());
    for (QLineEdit* field : {FMain->EdX, FMain->EdStart}) {
      const size_t asked = asker_.Questions().size();
      field->setText(junk);
      FMain->EdMeteoChange(field);
      EXPECT_EQ(FMain->CurrentLight->direction.x, 4);
      EXPECT_EQ(FMain->CurrentAtmo->distance1, 1500);
      FMain->EdMeteoExit(field);
      EXPECT_EQ(S(field->text()), field == FMain->EdX ? "4" : "1500");
      ASSERT_EQ(asker_.Questions().size(), asked + 1);
      EXPECT_NE(asker_.Questions().back().text.find("liczbę całkowitą"_cp), std::string::npos);
    }
  }
  // An empty field is the field's default, and no question.
  const size_t asked = asker_.Questions().size();
  FMain->EdStart->setText("");
  FMain->EdMeteoChange(FMain->EdStart);
  FMain->EdMeteoExit(FMain->EdStart);
  EXPECT_EQ(FMain->CurrentAtmo->distance1, 0);
  EXPECT_EQ(asker_.Questions().size(), asked);
}

// The editor shows the chosen scenery's own atmo, light and sky; choosing another scenery clears
// them: the editor lets go of them and shows none of their values, so typing changes nothing.
TEST_F(SettingsTab, TheWeatherEditorLetsGoOfAClearedScenery) {
  Open();
  auto choose = [](const char* name) {
    auto items = FMain->ListBoxSc->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    FMain->ListBoxSc->setCurrentItem(items.front());
    FMain->ListBoxScClick();
    FMain->PageControl1->setCurrentWidget(FMain->TabShSet);
    FMain->TabShSetShow();
  };
  choose("przyklad");
  SymScenery* first = FMain->ListedScenery;
  ASSERT_NE(FMain->CurrentLight, nullptr);
  ASSERT_NE(FMain->CurrentAtmo, nullptr);
  ASSERT_NE(FMain->CurrentSky, nullptr);
  EXPECT_EQ(S(FMain->EdX->text()), "-1");
  EXPECT_EQ(S(FMain->EdEnd->text()), "2000");

  choose("trojkaty");  // no atmo, light or sky of its own
  ASSERT_NE(FMain->ListedScenery, first);
  EXPECT_EQ(FMain->CurrentLight, nullptr);
  EXPECT_EQ(FMain->CurrentAtmo, nullptr);
  EXPECT_EQ(FMain->CurrentSky, nullptr);
  for (QLineEdit* e : {FMain->EdX, FMain->EdY, FMain->EdZ, FMain->EdStart, FMain->EdEnd})
    EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
  FMain->EdX->setText("5");
  FMain->EdMeteoChange(FMain->EdX);
  FMain->EdStart->setText("7");
  FMain->EdMeteoChange(FMain->EdStart);
  FMain->CoBoSky->setCurrentIndex(0);
  FMain->CoBoSkyChange();

  // Back to the first: its own values, read anew, untouched by the typing.
  choose("przyklad");
  ASSERT_NE(FMain->CurrentLight, nullptr);
  EXPECT_EQ(FMain->CurrentLight->direction.x, -1);
  EXPECT_EQ(S(FMain->EdX->text()), "-1");
  EXPECT_EQ(S(FMain->EdStart->text()), "1700");
}

// A sky whose texture is a TGA named without its extension: the model reader gives the first
// submodel's texture (not a "Map:" of a comment), the thumbnail and "Podgląd" go through the
// picture preview, which finds the TGA first.
TEST_F(SettingsTab, SkyThumbnailsAndThePreviewKnowTga) {
  Write("models/skj_tga.t3d",
        "// Map: stara.bmp\r\nParent: none\r\nType: Mesh\r\nName: niebo\r\nMap: chmury\r\nNumVerts: 0\r\n");
  std::string tga("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\0", 18);
  tga += std::string(12, '\x40');
  Write("textures/chmury.tga", tga);
  EXPECT_EQ(ModelTextureAt("models\\skj_tga.t3d", 0), "chmury");
  Open();
  FMain->FillSkyList();
  const int row = FMain->CoBoSky->findText("skj_tga.t3d=chmury");
  ASSERT_GE(row, 0);
  EXPECT_FALSE(FMain->CoBoSky->itemIcon(row).isNull());
  EXPECT_TRUE(Exists("textures/mini/skj_tga.bmp"));
  FMain->CoBoSky->setCurrentIndex(row);
  FMain->ImSky->setVisible(false);
  FMain->BuSkyPreClick();
  ASSERT_TRUE(FPreview);
  EXPECT_FALSE(FPreview->isHidden());
  EXPECT_EQ(FPreview->FileName(), "textures\\chmury.tga");
  EXPECT_TRUE(FMain->ImSky->isHidden());
  EXPECT_TRUE(asker_.Questions().empty());
  // A texture that is not there is told.
  FMain->CoBoSky->addItem("skj_x.t3d=brak");
  FMain->CoBoSky->setCurrentIndex(FMain->CoBoSky->count() - 1);
  FMain->BuSkyPreClick();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("brak"), std::string::npos);
  delete FPreview;
  FPreview = nullptr;
}

TEST_F(SettingsTab, ModeZeroHidesTheExecutablesAndRandomWeatherPicks) {
  UserMode = 0;
  ProgramIni->WriteString("TORVIDA", "setmeteo", "3Noc");
  Open();
  EXPECT_FALSE(FMain->GroupBoxExeRun->isVisibleTo(FMain));
  EXPECT_EQ(FMain->CBoxWybierzExe->count(), 0);
  EXPECT_EQ(FMain->ChosenExecutable(), "VK45.EXE");
  EXPECT_EQ(FMain->CoBoSetMeteo->currentIndex(), 3);
  TFMain::StartRandom = [](int n) { return n - 1; };
  int flags = 0;
  SymBuffer* w = FMain->StartWeather(flags);
  EXPECT_EQ(flags, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w, FMain->Weathers->snippets.back().get());
}

// A new user's first start in mode 0: no VARNOLET.INI yet, the sample's VK45.INI holds set values.
// The group "Ustawienia VK45.INI" shows them in every mode, and a click stores only its own key.
TEST_F(SettingsTab, TheGroupShowsTheStoredValuesInEveryModeAndAClickWritesOnlyItsKey) {
  auto expectStored = [](const char* mode) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(FMain->ChBoSound->checkState(), Qt::Checked);   // soundenabled yes
    EXPECT_EQ(FMain->ChBoSetTra->checkState(), Qt::Checked);  // loadtraction yes
    EXPECT_EQ(FMain->ChBoSetFull->checkState(), Qt::Unchecked);
    EXPECT_EQ(FMain->ChBoPause->checkState(), Qt::Unchecked);
    EXPECT_EQ(FMain->TrBaMultiasampling->value(), 2);
    EXPECT_EQ(FMain->ComboBoxExt->currentText(), "DDS");
    std::vector<std::string> rows;
    for (int i = 0; i < FMain->ListBoxRes->count(); ++i) rows.push_back(S(FMain->ListBoxRes->item(i)->text()));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(FMain->ListBoxRes->currentRow(), ResolutionRowFor(rows, 1024, 768));
  };
  UserMode = 0;
  fs::remove(root_ / "VARNOLET.INI");
  OpenIni();
  Open();
  ASSERT_EQ(ProgramIni->ReadString("TORVIDA", "width", ""), "1024");  // taken over from VK45.INI
  expectStored("prosty");
  FMain->ComboBoxTryb->setCurrentIndex(1);
  FMain->ComboBoxTrybChange();
  expectStored("normalny");
  FMain->ComboBoxTryb->setCurrentIndex(0);
  FMain->ComboBoxTrybChange();
  expectStored("prosty again");

  // One click: "Pauza na starcie" changes, and nothing else of the file.
  std::string before = Read("VARNOLET.INI");
  const size_t at = before.find("pause=0");
  ASSERT_NE(at, std::string::npos) << before;
  FMain->ChBoPause->click();
  EXPECT_EQ(Read("VARNOLET.INI"), before.replace(at, 7, "pause=1"));
}

// "Dowiąż ekran startowy" follows condition A (modes from 1 up and from -3 down); "Losuj tekstury"
// hides at the simulator station and every application of the mode disables it.
TEST_F(SettingsTab, TheModeTableCoversTheLogoItemAndRandomTextures) {
  Open();
  QAction* logo = FMain->PopupMenuSk->findChild<QAction*>("MenuSkE");
  ASSERT_TRUE(logo);
  const struct {
    int mode;
    bool logo, textures;
  } rows[] = {{0, false, true}, {1, true, true}, {3, true, true}, {-1, false, false}, {-2, false, true},
              {-3, true, true}};
  for (const auto& row : rows) {
    UserMode = row.mode;
    FMain->BuTexRnd->setEnabled(true);
    FMain->ApplyUserMode(false);
    EXPECT_EQ(logo->isVisible(), row.logo) << row.mode;
    EXPECT_EQ(FMain->BuTexRnd->isVisibleTo(FMain->BuTexRnd->parentWidget()), row.textures) << row.mode;
    EXPECT_FALSE(FMain->BuTexRnd->isEnabled()) << row.mode;
  }
}

TEST_F(SettingsTab, TheSimulatorStationHidesTheSettings) {
  UserMode = -1;
  ProgramIni->WriteString("TORVIDA", "$.scn", "1");
  Open();
  EXPECT_FALSE(FMain->GroupBoxIni->isVisibleTo(FMain->TabShSet));
  EXPECT_FALSE(FMain->BuVarnolet->isVisibleTo(FMain->TabShInfo));
  EXPECT_FALSE(FMain->CheckBoxTemp->isVisibleTo(FMain->TabShSet));
  EXPECT_FALSE(FMain->CheckBoxTemp->isChecked());
  EXPECT_FALSE(FMain->BitBtnFollow->isVisibleTo(FMain->TabShInfo));
}

// "Usuń" that cannot change the settings says so and keeps the row: the weather would come back
// at the next start.
TEST_F(SettingsTab, AWeatherThatCannotBeDeletedStaysAndIsTold) {
  Open();
  const int rano = Row(FMain->LiBoMeteo, "Rano");
  ASSERT_GE(rano, 0);
  FMain->LiBoMeteo->setCurrentRow(rano);
  FMain->LiBoMeteoClick();
  // A settings file that cannot be read (a link to memory that refuses reads, as an I/O error
  // would) is never written.
  fs::remove(root_ / "VARNOLET.INI");
  fs::create_symlink("/proc/self/mem", root_ / "VARNOLET.INI");
  const size_t asked = asker_.Questions().size();
  FMain->BuMeteoDelClick();
  EXPECT_EQ(Row(FMain->LiBoMeteo, "Rano"), rano);
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find("VARNOLET.INI"), std::string::npos);
}

TEST_F(SettingsTab, TheSceneryListTakesTheRoomOfThePatternButtons) {
  Open();
  FMain->resize(1000, 700);
  QApplication::processEvents();
  const int group = FMain->GroupBoxSc->height();
  UserMode = 2;
  FMain->ApplyUserMode(false);
  const int withButtons = FMain->ListBoxSc->height();
  EXPECT_TRUE(FMain->ButtonSCN->isVisibleTo(FMain->GroupBoxSc));
  UserMode = 1;
  FMain->ApplyUserMode(false);
  EXPECT_FALSE(FMain->ButtonSCN->isVisibleTo(FMain->GroupBoxSc));
  EXPECT_GE(FMain->ListBoxSc->height(), withButtons + FMain->ButtonSCN->sizeHint().height());
  EXPECT_LT(FMain->ListBoxSc->height(), group);
}

// The poll window is one of the other faces; here a plain window stands for it.
class MessagePanel : public SettingsTab {
 protected:
  void SetUp() override {
    SettingsTab::SetUp();
    savedFaces_ = Faces();
    Faces().survey = [this] { return survey_ ? survey_ : (++made_, survey_ = new QWidget()); };
    Faces().chooseSurvey = [this] { return pending_; };
    SurveyPendingMessage = 7;
  }
  void TearDown() override {
    SettingsTab::TearDown();
    Faces() = savedFaces_;
    delete survey_;
    SurveyPendingMessage = 0;
  }
  FaceWindows savedFaces_;
  QWidget* survey_ = nullptr;
  int made_ = 0;
  bool pending_ = true;
};

TEST_F(MessagePanel, ABlinkingNoticeOpensThePollWindowOnce) {
  Open();
  ASSERT_TRUE(FMain->PaMsg->isVisibleTo(FMain->TabShWczyta));
  EXPECT_TRUE(FMain->Timer1->isActive());
  EXPECT_FALSE(FMain->PaMsgSend->isVisibleTo(FMain->TabShWczyta));
  const bool shown = FMain->ImMsg->isVisibleTo(FMain->PaMsg);
  FMain->Timer1Timer();
  EXPECT_NE(FMain->ImMsg->isVisibleTo(FMain->PaMsg), shown);
  FMain->Timer1Timer();
  EXPECT_EQ(FMain->ImMsg->isVisibleTo(FMain->PaMsg), shown);

  FMain->PaMsgClick();
  EXPECT_FALSE(FMain->Timer1->isActive());
  EXPECT_FALSE(FMain->PaMsg->isVisibleTo(FMain->TabShWczyta));
  EXPECT_TRUE(FMain->PaMsgSend->isVisibleTo(FMain->TabShWczyta));
  ASSERT_TRUE(survey_);
  EXPECT_TRUE(survey_->isVisible());
  EXPECT_EQ(SurveyPendingMessage, 7);
  // The notice hidden, the timer no longer blinks the picture.
  const bool now = FMain->ImMsg->isVisibleTo(FMain->PaMsg);
  FMain->Timer1Timer();
  EXPECT_EQ(FMain->ImMsg->isVisibleTo(FMain->PaMsg), now);

  survey_->hide();
  FMain->PaMsgSendClick();
  EXPECT_TRUE(survey_->isVisible());
  EXPECT_EQ(SurveyPendingMessage, 0);
  EXPECT_EQ(made_, 1);
}

TEST_F(MessagePanel, StaysHiddenWithoutAPollOrOutsidePolish) {
  pending_ = false;
  Open();
  EXPECT_FALSE(FMain->PaMsg->isVisibleTo(FMain->TabShWczyta));
  EXPECT_FALSE(FMain->Timer1->isActive());
  delete FMain;
  pending_ = true;
  UserMode = -1;  // the simulator station
  Open();
  EXPECT_FALSE(FMain->PaMsg->isVisibleTo(FMain->TabShWczyta));
  EXPECT_EQ(made_, 1);
}

TEST_F(MessagePanel, ClicksOnThePanelOrItsPictureWork) {
  Open();
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(FMain->ImMsg, &release);
  EXPECT_TRUE(FMain->PaMsgSend->isVisibleTo(FMain->TabShWczyta));
  QApplication::sendEvent(FMain->PaMsgSend, &release);
  EXPECT_EQ(SurveyPendingMessage, 0);
}

TEST_F(SettingsTab, FileReportAndWebPages) {
  Open();
  std::vector<std::string> opened;
  auto saved = DocumentOpenerRef();
  DocumentOpenerRef() = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  FMain->BitBtnFollow->click();
  FMain->Button24->click();
  DocumentOpenerRef() = saved;
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], TFMain::WebPage("/projekty/sterownik/"));
  EXPECT_EQ(opened[1].rfind("https://", 0), 0u);
  EXPECT_EQ(opened[0].substr(opened[0].size() - 3), "/f/");
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
  EXPECT_FALSE(FMain->BitBtnAtom->isVisibleTo(FMain->TabShInfo));
  FMain->BuRaport->click();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  const std::string report = Read("raport.txt");
  EXPECT_NE(report.find("[scenery]\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\nkursy.scn="), std::string::npos);
}

}  // namespace

namespace {

// A client that records the site each download was asked from.
class RecordingClient : public WebServiceClient {
 public:
  void QueueDownload(const std::string& url, const std::string& targetFile, const FetchKind&) override {
    asked.push_back(ServerHost + url + " " + targetFile);
  }
  int ShowModalWindow() override {
    ++shown;
    return 0;
  }
  // The launcher's list is shown so that the window stays with its result.
  int ShowListedDownloads() override {
    ++listed;
    return ShowModalWindow();
  }
  int shown = 0, listed = 0;
  void HideWindow() override {}
  void PostFileList(const std::vector<std::string>&, const std::string&) override {}
  void CheckVersion() override {}
  void AbortTransfers() override {}
  void UploadTextureList(const std::string&, const std::vector<std::string>&) override {}
  void RequestTextureList(const std::string&, std::shared_ptr<std::vector<std::string>>) override {}
  bool OrderMapTile(int64_t, int64_t, int, int, const std::string&, const std::string&) override { return false; }
  void SetTileMirror(bool) override {}
  std::vector<std::string> asked;
};

}  // namespace

// "Pobierz" fetches the weathers from the product's site, not from the site chosen last.
TEST_F(SettingsTab, WeatherDownloadAsksTheProductsSite) {
  const std::string host = ServerHost;
  RecordingClient recorder;
  WebClientFactory() = [&recorder] { return static_cast<WebServiceClient*>(&recorder); };
  Open();
  fs::remove(root_ / "download" / "pogoda.txt");
  SetServerSite(false, "gis");
  FMain->BuMeteoGetClick();
  ASSERT_EQ(recorder.asked.size(), 1u);
  EXPECT_EQ(recorder.asked[0], "vk45." + ServerDomain + "/pogoda.php download\\pogoda.txt");
  ForgetWebClient(&recorder);
  WebClientFactory() = nullptr;
  ServerHost = host;
}

// The second buttons of the information tab: "Połączenie" opens the web-service client without a
// scenery, "Edytor scenerii VSF" the editor.
TEST_F(SettingsTab, TheConnectionAndEditorButtonsOpenTheirWindows) {
  const std::string host = ServerHost;
  RecordingClient recorder;
  WebClientFactory() = [&recorder] { return static_cast<WebServiceClient*>(&recorder); };
  int editors = 0;
  QWidget editor;
  Faces().editor = [&] { return ++editors, &editor; };
  Open();
  ASSERT_NE(FMain->BuPobierz2, nullptr);
  ASSERT_NE(FMain->BuEditor2, nullptr);
  EXPECT_EQ(S(FMain->BuPobierz2->text()), "Połączenie"_cp);
  EXPECT_EQ(S(FMain->BuEditor2->text()), "Edytor scenerii VSF");
  EXPECT_FALSE(FMain->SceneryLoaded);
  FMain->BuPobierz2->click();
  EXPECT_EQ(recorder.shown, 1);
  EXPECT_EQ(recorder.listed, 1);
  EXPECT_TRUE(recorder.asked.empty());
  FMain->BuEditor2->click();
  EXPECT_EQ(editors, 1);
  // A chosen scenery greys "Edytor scenerii" (it opens stores); its second button still opens.
  auto rows = FMain->ListBoxSc->findItems("kursy", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  EXPECT_FALSE(FMain->BuEditor->isEnabled());
  FMain->BuEditor2->click();
  EXPECT_EQ(editors, 2);
  ForgetWebClient(&recorder);
  WebClientFactory() = nullptr;
  ServerHost = host;
}

// "Zapisz plik czasu" of the weather group saves the time typed beside it, the button of "Składy"
// its own: on the sample's kursy.scn the weather group's file is the sample's time file.
TEST_F(SettingsTab, EachTimeButtonSavesItsOwnTime) {
  const std::string sampleTime = Read("varnolet/kursy/time0800.sct");
  ASSERT_FALSE(sampleTime.empty());
  {
    // The sample's time file loads and writes back byte for byte.
    SymScenery loaded(nullptr, "varnolet\\kursy\\time0800.sct");
    ASSERT_TRUE(loaded.Load(true));
    SymStringStream out;
    loaded.WriteChildren(out);
    EXPECT_EQ(out.text, sampleTime);
  }
  fs::remove_all(root_ / "varnolet");
  Open();
  auto rows = FMain->ListBoxSc->findItems("kursy", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_NE(FMain->MaEdTime2, nullptr);
  EXPECT_TRUE(FMain->GroupBoxWeather->isAncestorOf(FMain->BuTimeSave2));
  FMain->MaEdTime->setText("12:00");
  FMain->MaEdTime2->setText("08:00");
  FMain->BuTimeSave2->click();
  EXPECT_EQ(Read("varnolet/kursy/time0800.sct"), sampleTime);
  EXPECT_FALSE(Exists("varnolet/kursy/time1200.sct"));
  FMain->BuTimeSave->click();
  EXPECT_TRUE(Exists("varnolet/kursy/time1200.sct"));
  // The written file is listed for the scenery when it is chosen again.
  FMain->ListBoxSc->setProperty("Tag", -1);
  FMain->ListBoxScClick();
  EXPECT_EQ(FMain->ListBoxTime->count(), 2);
}
