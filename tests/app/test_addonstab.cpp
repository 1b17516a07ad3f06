// The launcher's add-ons tab: the list's records and ticks, choosing an entry, and installing a
// script add-on through the installer and an archive add-on directly, against a local server.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "addons/ClientTest.h"
#include "addons/Finstall.h"
#include "addons/Installer.h"
#include "launcher/Addonlist.h"
#include "launcher/Fmainaddons.h"
#include "launcher/Scenerylist.h"

using testing_support::HttpReply;

namespace {

class AddonsTabTest : public ClientTest {
 protected:
  AddonsTabTest() {
    qputenv("VARNOLET_NO_BROWSER", "1");
    saved_ = AddonListSource();
    Faces().installer = [] { return static_cast<QWidget*>(InstallerWindow()); };
    Faces().installerOpen = [](const std::string& p, int m) { InstallerWindow()->OpenInstaller(p, m); };
    Faces().unpackAddon = [](const std::string& a) { return InstallAddonArchive(a); };
  }
  ~AddonsTabTest() override {
    AddonListSource() = saved_;
    delete FInstall;
  }
  std::function<std::vector<std::string>()> saved_;
};

}  // namespace

TEST(AddonList, RecordsEntriesAndTicks) {
  const std::vector<std::string> lines = {"- addon: script",
                                          " v_i: http://x/first.v_i",
                                          " pl: Tytuł po linku",  //
                                          "- addon: -",
                                          " pl: Wyłączony",
                                          " v_i: http://x/off.v_i",  //
                                          "- addon: a",
                                          " pl: Pierwszy",
                                          " pl: Drugi",
                                          " v_i: http://x/two.7z",
                                          " img: http://x/p.jpg",
                                          " broken line without colon",
                                          "- addon: b",
                                          " pl: Zero",
                                          " v_i: http://x/zero.v_i"};
  auto installed = [](const std::string& f) { return f == "first.v_i" || f == "two.7z"; };
  std::vector<AddonEntry> e = ParseAddonList(lines, installed);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].title, "Tytuł po linku");
  EXPECT_FALSE(e[0].ticked) << "a v_i line before the pl line ticks nothing";
  EXPECT_FALSE(e[1].ticked);
  EXPECT_TRUE(e[2].ticked) << "the second pl line carries the tick";
  EXPECT_EQ(e[2].record, 6);
  AddonDetails d = AddonRecord(lines, 6);
  EXPECT_EQ(d.link, "http://x/two.7z");
  EXPECT_EQ(d.img, "http://x/p.jpg");
  EXPECT_EQ(UrlFileName(d.link), "two.7z");
}

TEST_F(AddonsTabTest, MarksAboveZeroTick) {
  OpenIni().WriteString("INSTALLED", "A.V_I", "0");
  ProgramIni->WriteString("INSTALLED", "b.v_i", "2015-04-26T12:30");
  ProgramIni->WriteString("INSTALLED", "c.v_i", "");
  EXPECT_FALSE(AddonInstalled("a.v_i"));
  EXPECT_TRUE(AddonInstalled("B.v_i"));
  EXPECT_FALSE(AddonInstalled("c.v_i"));
  EXPECT_FALSE(AddonInstalled("d.v_i"));
}

TEST_F(AddonsTabTest, InstallsScriptAndArchiveAddOnsAndTicksThem) {
  std::string out;
  {
    testing_support::ScratchDir src;
    testing_support::WriteFile(src / "nieba/niebo.bmp", "SKY");
    testing_support::WorkingDir in(src.path());
    ASSERT_TRUE(testing_support::RunAndCapture({"7z", "a", "-bd", (src / "n.7z").string(), "nieba"}, out));
    server_.Route("/nieba.7z", HttpReply::Text(testing_support::ReadFile(src / "n.7z")));
  }
  std::filesystem::copy(
      testing_support::SourceDir() / "sample" / "download", root_ / "download",
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  server_.Route("/install/przyklad.v_i", HttpReply::Text(Read("download/przyklad.v_i")));
  const std::string base = Url("varnolet.test", "");
  AddonListSource() = [base] {
    return std::vector<std::string>{"- addon: script",
                                    " pl: Kostka",
                                    " v_i: " + base + "/install/przyklad.v_i",
                                    " more: " + base + "/kostka.html",
                                    "- addon: archive",
                                    " pl: Nieba",
                                    " v_i: " + base + "/nieba.7z",
                                    "- addon: archive",
                                    " pl: Brak",
                                    " v_i: " + base + "/missing.7z"};
  };
  OpenIni();
  QWidget page;
  AddonsTab tab(&page);
  tab.TabShAddShow();
  ASSERT_EQ(tab.ChLiBoAddons->count(), 3);
  EXPECT_FALSE(tab.MemoFeatured->toPlainText().isEmpty());

  // The script add-on opens in the installer, which installs it; the refresh ticks it.
  tab.ChLiBoAddons->setCurrentRow(0);
  tab.ChLiBoAddonsClick();
  EXPECT_TRUE(tab.BuAddonOpis->isEnabled());
  tab.BuAddonOpisClick();
  EXPECT_EQ(tab.openedPages, std::vector<std::string>{base + "/kostka.html"});
  ASSERT_TRUE(tab.BuAddonStrart->isEnabled());
  tab.BuAddonStrartClick();
  ASSERT_TRUE(FInstall);
  EXPECT_EQ(FInstall->ScriptPath(), "download\\przyklad.v_i");
  FInstall->BuInstallClick();
  EXPECT_EQ(FInstall->lastScore, 10000);
  EXPECT_EQ(asker_.Questions().back().text.substr(0, 8), "100.00%\n");
  EXPECT_TRUE(Exists("textures/przyklad/kostka.bmp"));
  tab.BuAddonsRefreshClick();
  EXPECT_EQ(tab.ChLiBoAddons->item(0)->checkState(), Qt::Checked);
  tab.ChLiBoAddons->setCurrentRow(0);
  tab.ChLiBoAddonsClick();
  EXPECT_FALSE(tab.BuAddonStrart->isEnabled()) << "a ticked entry is not installed again";
  EXPECT_NE(tab.BuAddonStrart->toolTip().indexOf(QString::fromUtf8("już zainstalowany")), -1)
      << "the grey button says why: " << tab.BuAddonStrart->toolTip().toStdString();

  // The archive add-on is unpacked into the root and marked; a failed download marks nothing.
  tab.ChLiBoAddons->setCurrentRow(1);
  tab.ChLiBoAddonsClick();
  tab.BuAddonStrartClick();
  EXPECT_EQ(Read("nieba/niebo.bmp"), "SKY");
  EXPECT_EQ(ProgramIni->ReadString("INSTALLED", "nieba.7z", "").size(), 16u);
  EXPECT_EQ(asker_.Questions().back().text, "Zainstalowano dodatek nieba.7z.");
  EXPECT_EQ(tab.ChLiBoAddons->item(1)->checkState(), Qt::Checked);
  // The list read anew keeps the choice: the button is grey because the add-on is installed now,
  // not because it would give no address.
  EXPECT_EQ(tab.ChLiBoAddons->currentRow(), 1);
  EXPECT_FALSE(tab.BuAddonStrart->isEnabled());
  EXPECT_NE(tab.BuAddonStrart->toolTip().indexOf(QString::fromUtf8("już zainstalowany")), -1)
      << tab.BuAddonStrart->toolTip().toStdString();
  tab.ChLiBoAddons->setCurrentRow(2);
  tab.ChLiBoAddonsClick();
  tab.BuAddonStrartClick();
  EXPECT_EQ(ProgramIni->ReadString("INSTALLED", "missing.7z", ""), "");
  EXPECT_EQ(tab.ChLiBoAddons->item(2)->checkState(), Qt::Unchecked);
  // The failed download is said, not only shown as a button that greys out.
  ASSERT_FALSE(asker_.Questions().empty());
  EXPECT_NE(asker_.Questions().back().text.find("/missing.7z"), std::string::npos);
  EXPECT_NE(asker_.Questions().back().text.find("kodem HTTP 404"), std::string::npos)
      << asker_.Questions().back().text;
}

// A page that no browser opens is not a click that seems to do nothing: the address is shown.
TEST_F(AddonsTabTest, APageNoBrowserOpensIsShownAsItsAddress) {
  qunsetenv("VARNOLET_NO_BROWSER");
  DocumentOpener saved = DocumentOpenerRef();
  DocumentOpenerRef() = [](const std::string&) { return false; };
  QWidget page;
  AddonsTab tab(&page);
  const size_t asked = asker_.Questions().size();
  tab.BuAddonOpis->setToolTip("http://example.test/opis.html");
  tab.BuAddonOpisClick();
  DocumentOpenerRef() = saved;
  qputenv("VARNOLET_NO_BROWSER", "1");
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find("http://example.test/opis.html"), std::string::npos);
}

// Choosing an add-on with a preview to fetch, one without, and the preview arriving move no
// control: the preview button stays in its place, grey with its reason when there is nothing to
// fetch, and the picture's place is kept while it is hidden.
TEST_F(AddonsTabTest, ChoosingAnAddOnMovesNoControl) {
  const std::string base = Url("varnolet.test", "");
  server_.Route("/p.jpg", HttpReply::Text(testing_support::ReadFile(testing_support::SourceDir() / "resources" / "scenery1.jpg")));
  AddonListSource() = [base] {
    return std::vector<std::string>{"- addon: a", " pl: Bez podglądu", " v_i: " + base + "/a.v_i",
                                    "- addon: b", " pl: Z podglądem",  " v_i: " + base + "/b.v_i",
                                    " img: " + base + "/p.jpg"};
  };
  OpenIni();
  QWidget page;
  page.resize(1000, 560);
  AddonsTab tab(&page);
  tab.TabShAddShow();
  page.show();
  QApplication::processEvents();
  ASSERT_EQ(tab.ChLiBoAddons->count(), 2);
  auto places = [&] {
    QApplication::processEvents();
    std::vector<QRect> r;
    for (QWidget* w : std::initializer_list<QWidget*>{tab.BuAddonImg, tab.BuAddonOpis, tab.BuAddonStrart})
      r.push_back(w->isVisible() ? w->geometry() : QRect());
    return r;
  };
  const std::vector<QRect> first = places();
  EXPECT_FALSE(tab.BuAddonImg->isEnabled());
  EXPECT_FALSE(tab.BuAddonImg->toolTip().isEmpty());
  for (int row : {1, 0, 1}) {
    tab.ChLiBoAddons->setCurrentRow(row);
    tab.ChLiBoAddonsClick();
    EXPECT_EQ(places(), first) << "row " << row;
    EXPECT_EQ(tab.BuAddonImg->isEnabled(), row == 1);
    EXPECT_FALSE(tab.BuAddonImg->toolTip().isEmpty());
  }
  tab.BuAddonImgClick();
  // What the click left, told on a failure: the button's reason, the file and what the server sent.
  auto state = [&] {
    std::error_code ec;
    const auto file = root_ / "download" / "p.jpg";
    std::string told = "tool tip \"" + tab.BuAddonImg->toolTip().toStdString() + "\"; download/p.jpg ";
    told += std::filesystem::exists(file, ec) ? std::to_string(std::filesystem::file_size(file, ec)) + " bytes"
                                              : std::string("missing");
    for (const testing_support::HttpSent& s : server_.Sent())
      told += "; sent " + s.path + " " + std::to_string(s.bodyBytes) + " bytes" + (s.clientClosed ? " (closed)" : "");
    return told;
  };
  EXPECT_TRUE(tab.ImAddon->isVisible()) << state();
  EXPECT_EQ(places(), first);
  EXPECT_FALSE(tab.BuAddonImg->isEnabled());
  EXPECT_TRUE(tab.BuAddonImg->toolTip().contains("pobrany")) << state();
}

// A preview that arrives but is no picture says so, not that it could not be fetched.
TEST_F(AddonsTabTest, APreviewThatIsNoPictureSaysSo) {
  const std::string base = Url("varnolet.test", "");
  server_.Route("/p.jpg", HttpReply::Text("<html>strona</html>"));
  AddonListSource() = [base] {
    return std::vector<std::string>{"- addon: b", " pl: Z podglądem", " v_i: " + base + "/b.v_i", " img: " + base + "/p.jpg"};
  };
  OpenIni();
  QWidget page;
  AddonsTab tab(&page);
  tab.TabShAddShow();
  ASSERT_EQ(tab.ChLiBoAddons->count(), 1);
  tab.ChLiBoAddons->setCurrentRow(0);
  tab.ChLiBoAddonsClick();
  ASSERT_TRUE(tab.BuAddonImg->isEnabled());
  tab.BuAddonImgClick();
  EXPECT_FALSE(tab.ImAddon->isVisible());
  EXPECT_FALSE(tab.BuAddonImg->isEnabled());
  // The download proves the picture whole before it is kept: its refusal names what came.
  EXPECT_TRUE(tab.BuAddonImg->toolTip().contains(QString::fromUtf8("nie jest całym obrazem")))
      << tab.BuAddonImg->toolTip().toStdString();
}
