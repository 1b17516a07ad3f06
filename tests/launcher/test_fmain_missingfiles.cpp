// "Pobierz brakujące pliki z serwera" after its downloads: while a file it fetches is still
// missing (the download failed, or the window was closed before it came) the button is back, so
// the download is asked for again from where it was asked; once every file is there it is grey
// and its tip tells why.
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <set>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "shell/Webservice.h"
#include "support/WindowText.h"

namespace fs = std::filesystem;

namespace {

using testing_support::S;

// Stands in for the web-service client: the listed downloads bring the files named in `comes`
// (written where they were asked for); every other one fails and leaves nothing.
class ListClient : public WebServiceClient {
 public:
  void QueueDownload(const std::string& url, const std::string& targetFile, const FetchKind&) override {
    queued.push_back(url + " " + targetFile);
  }
  int ShowModalWindow() override { return mrOk; }
  int ShowListedDownloads() override {
    ++rounds;
    for (const std::string& q : queued) {
      const std::string target = q.substr(q.find(' ') + 1);
      if (comes.count(target)) testing_support::WriteFile(*plat::Root().Resolve(target), "came");
    }
    asked.push_back(queued);
    queued.clear();
    return mrOk;
  }
  void HideWindow() override {}
  void PostFileList(const std::vector<std::string>&, const std::string&) override {}
  void CheckVersion() override {}
  void AbortTransfers() override {}
  void UploadTextureList(const std::string&, const std::vector<std::string>&) override {}
  void RequestTextureList(const std::string&, std::shared_ptr<std::vector<std::string>>) override {}
  bool OrderMapTile(int64_t, int64_t, int, int, const std::string&, const std::string&) override {
    return false;
  }
  void SetTileMirror(bool) override {}

  std::set<std::string> comes;
  std::vector<std::string> queued;
  std::vector<std::vector<std::string>> asked;  // what each round asked for
  int rounds = 0;
};

class MissingFiles : public RootTest {
 protected:
  void SetUp() override {
    host_ = ServerHost;
    WebClientFactory() = [this] { return static_cast<WebServiceClient*>(&client_); };
    Write("vk45.ini", "");
    Write("scenery/braki.scn", "include braki\\a.inc end\r\ninclude braki\\b.inc end\r\nsky a endsky\r\n");
    Write("VARNOLET.INI", "");
    OpenIni();
    UserMode = 2;
    new TFMain();
    FMain->show();
    auto rows = FMain->ListBoxSc->findItems("braki", Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    FMain->ListBoxSc->setCurrentItem(rows.front());
    FMain->ListBoxScClick();
    ASSERT_TRUE(CurrentScenery);
  }
  void TearDown() override {
    delete FMain;
    ForgetWebClient(&client_);
    WebClientFactory() = nullptr;
    ServerHost = host_;
  }
  std::string Tip() const { return S(FMain->BuPobierz->toolTip()); }
  ListClient client_;
  std::string host_;
};

}  // namespace

TEST_F(MissingFiles, AFailedDownloadCanBeAskedForAgainUntilEveryFileCame) {
  const std::string a = "scenery\\braki\\a.inc", b = "scenery\\braki\\b.inc";
  ASSERT_TRUE(FMain->BuPobierz->isEnabled()) << "the scenery lacks two files";
  const std::string reason("Czynne, gdy wybrana sceneria ma brakujące pliki."_cp);
  struct Round {
    const char* what;
    std::set<std::string> comes;
    bool enabledAfter;
  } rounds[] = {
      {"every download fails", {}, true},
      {"one of two comes", {a}, true},
      {"the other comes too", {b}, false},
  };
  std::set<std::string> came;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    client_.comes = r.comes;
    const size_t before = client_.asked.size();
    ASSERT_TRUE(FMain->BuPobierz->isEnabled());
    FMain->BuPobierz->click();
    ASSERT_EQ(client_.asked.size(), before + 1);
    EXPECT_FALSE(client_.asked.back().empty()) << "the missing files are asked for";
    bool bAsked = false;
    for (const std::string& q : client_.asked.back()) bAsked |= q.ends_with(" " + b);
    EXPECT_TRUE(bAsked) << "a file that did not come is asked for again";
    for (const std::string& q : client_.asked.back())
      for (const std::string& name : came) EXPECT_FALSE(q.ends_with(" " + name)) << "came in an earlier round: " << q;
    came.insert(r.comes.begin(), r.comes.end());
    EXPECT_EQ(FMain->BuPobierz->isEnabled(), r.enabledAfter);
    if (r.enabledAfter) {
      EXPECT_EQ(Tip().find(reason), std::string::npos) << Tip();
    } else {
      EXPECT_NE(Tip().find(reason), std::string::npos) << "grey, it says why: " << Tip();
    }
  }
  EXPECT_EQ(Read("scenery/braki/a.inc"), "came");
  EXPECT_EQ(Read("scenery/braki/b.inc"), "came");
}
