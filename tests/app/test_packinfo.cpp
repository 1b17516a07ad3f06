// The tab "Paczki" end to end on the sample: the user adds the folder "download", lists
// przyklad.7z with the real 7-Zip, reads the listing into "download\pack.txt", sends it to a local
// server and reads the answer; the installer-script generator then reads the same file.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

#include "addons/ClientTest.h"
#include "addons/Scriptgen.h"
#include "launcher/Fmain.h"
#include "platform/FileIo.h"
#include "platform/Ini.h"

using testing_support::HttpReply;

TEST_F(ClientTest, PackageListingOfTheSampleIsSentAndAnswered) {
  if (Find7Zip().empty()) GTEST_SKIP() << "no 7-Zip";
  std::filesystem::create_directories(root_ / "download");
  std::filesystem::copy_file(testing_support::SourceDir() / "sample" / "download" / "przyklad.7z",
                             root_ / "download" / "przyklad.7z");
  server_.Action("packinfo", HttpReply::Text("Paczka przyklad.7z: 1 plik znany"));
  new TFMain();
  FMain->show();
  FMain->EUser->setText("jan");
  FMain->EPass->setText(QString(32, 'k'));
  FMain->OpenDialogCat = [this] { return (root_ / "download" / "przyklad.v_i").string(); };
  FMain->BuCatAddClick();
  ASSERT_EQ(FMain->LiBoPack->count(), 1);
  FMain->LiBoPack->setCurrentRow(0);
  FMain->LiBoPackClick();
  FMain->Button9Click();
  ASSERT_TRUE(FMain->BuPackSend->isEnabled());
  const std::string pack = testing_support::ReadFile(root_ / "download" / "pack.txt");
  EXPECT_EQ(pack.rfind("PACK:przyklad.7z,540,", 0), 0u) << pack;
  EXPECT_NE(pack.find("\r\ntextures\\przyklad\\kostka.bmp,822,24B70DA2,2024-05-01 12:00:00\r\n"), std::string::npos)
      << pack;

  FMain->BuPackSendClick();
  SpinUntil([&] { return server_.RequestCount() > 0; });
  ASSERT_EQ(server_.RequestCount(), 1u);
  const auto r = server_.Requests()[0];
  EXPECT_EQ(r.Header("Host"), "vk45.varnolet.test:" + std::to_string(server_.Port()));
  EXPECT_EQ(r.FormField("action"), "packinfo");
  EXPECT_EQ(r.FormField("file").rfind("PACK:przyklad.7z,540,", 0), 0u);
  EXPECT_TRUE(r.HasHeader("Authorization")) << "the login goes to this machine";
  SpinUntil([&] { return FMain->MeFiles->toPlainText().startsWith("Paczka"); });
  EXPECT_EQ(FMain->MeFiles->toPlainText().toStdString(), "Paczka przyklad.7z: 1 plik znany");
  EXPECT_FALSE(FMain->BuPackSend->isEnabled());

  // The script generator takes the archive and its file from the same lines.
  ScriptGenerator gen;
  std::string bytes;
  ASSERT_TRUE(plat::ReadWholeFile(root_ / "download" / "pack.txt", bytes));
  std::vector<std::string> lines = plat::IniFile::SplitLines(bytes);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  gen.Scan(lines);
  ASSERT_EQ(gen.archives.size(), 1u);
  EXPECT_EQ(gen.archives[0].rfind("przyklad.7z=540,", 0), 0u);
  ASSERT_EQ(gen.files.size(), 1u);
  EXPECT_EQ(gen.files[0], "textures\\przyklad\\kostka.bmp=822,24B70DA2,2024-05-01 12:00:00,przyklad.7z");
  delete FMain;
}
