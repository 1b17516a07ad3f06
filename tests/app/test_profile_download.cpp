// "Pobierz plik DBF" of the profile window against a local web service: the package of profile
// tables arrives in "download\", is unpacked by the checked 7-Zip unpacking into the GIS data
// folder, and "OK" then offers its lines.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QProcess>
#include <filesystem>

#include "addons/ClientTest.h"
#include "common/Dbf.h"
#include "editor/Fprofile.h"
#include "editor/Profileimport.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
namespace pv = editor::profile;
using testing_support::HttpReply;

namespace {

class ProfileDownload : public ClientTest {
 protected:
  ~ProfileDownload() override { delete FProfile; }
  // A 7-Zip package of the files of a folder.
  static std::string Pack(const fs::path& folder, const QStringList& names) {
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(folder.string()));
    p.start(QString::fromStdString(Find7Zip()), QStringList{"a", "-bd", "pack.7z"} + names);
    p.waitForFinished();
    return testing_support::ReadFile(folder / "pack.7z");
  }
};

}  // namespace

TEST_F(ProfileDownload, TheTablesArriveInTheGisFolder) {
  testing_support::ScratchDir made;
  const std::string table = (made.path() / "PL-PLK.DBF").string();
  ASSERT_TRUE(pv::CreateProfileTable(table));
  {
    DBFile t;
    ASSERT_TRUE(t.Open(table, dbReadWrite));
    t.Append(1);
    t.SetInteger("OBSZAR", 51), t.SetInteger("LINIA", 8), t.SetString("TOR", "1");
    ASSERT_TRUE(t.Close());
  }
  server_.Route("/gisdata/pl-plk.7z", HttpReply::Text(Pack(made.path(), {"PL-PLK.DBF"})));
  store::BinManager bin;
  TFProfile* p = ProfileWindow();
  p->Button17Click();
  EXPECT_TRUE(fs::exists(root_ / "download" / "pl-plk.7z"));
  ASSERT_TRUE(fs::exists(root_ / "gisdata" / "PL-PLK.DBF"));
  p->BuPlikOtwClick();
  EXPECT_EQ(p->CoBoPlikLinia->findText("LK8"), 0);

  // A package with a link out of the folder arrives but nothing of it is unpacked.
  testing_support::ScratchDir hostile;
  testing_support::WriteFile(hostile / "PL-PLK.DBF", "x");
  fs::create_symlink("/etc", hostile / "etc");
  QProcess pack;
  pack.setWorkingDirectory(QString::fromStdString(hostile.path().string()));
  pack.start(QString::fromStdString(Find7Zip()), {"a", "-bd", "-snl", "pack.7z", "PL-PLK.DBF", "etc"});
  ASSERT_TRUE(pack.waitForFinished());
  server_.Route("/gisdata/pl-plk.7z", HttpReply::Text(testing_support::ReadFile(hostile / "pack.7z")));
  p->Button17Click();
  EXPECT_FALSE(fs::exists(root_ / "gisdata" / "etc"));
  EXPECT_NE(testing_support::ReadFile(root_ / "gisdata" / "PL-PLK.DBF"), "x");
}
