// The desktop opens documents and web pages, never a program: the one opener (DocumentOpenerRef)
// asks RefusedDocument first, which passes web pages and files to read and refuses a program by
// its name, its mode or where its link leads, and any address whose handler might run one.
#include <gtest/gtest.h>

#include <QString>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "shell/Documents.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string FileUrl(const fs::path& p) {
  return QUrl::fromLocalFile(QString::fromStdString(p.string())).toString(QUrl::FullyEncoded).toStdString();
}

TEST(DocumentOpener, RefusesProgramsAndStrangeAddresses) {
  const testing_support::ScratchDir scratch;
  const fs::path& dir = scratch.path();
  auto make = [&](const char* name, bool runnable) {
    const fs::path p = dir / name;
    std::ofstream(p) << "x";
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write |
                           (runnable ? fs::perms::owner_exec : fs::perms::none));
    return p;
  };
  const fs::path text = make("opis.txt", false);
  const fs::path script = make("opis", true);
  const fs::path setup = make("SETUP.EXE", false);
  const fs::path launcher = make("x.desktop", false);
  std::error_code ec;
  fs::create_symlink(script, dir / "link.txt", ec);
  ASSERT_FALSE(ec);
  const struct {
    std::string url;
    bool refused;
  } cases[] = {
      {"https://varnolet.example/zmiany/22.3", false},
      {"http://varnolet.example/opis", false},
      {"mailto:someone@varnolet.example", false},
      {FileUrl(text), false},
      {FileUrl(dir), false},  // a folder shows its contents
      {FileUrl(script), true},
      {FileUrl(setup), true},
      {FileUrl(launcher), true},
      {FileUrl(dir / "link.txt"), true},
      {script.string(), true},  // a path without a scheme is a file to the desktop
      {text.string(), false},
      {"ftp://varnolet.example/x.exe", true},
      {"smb://host/share/setup.exe", true},
      {"javascript:alert(1)", true},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusedDocument(c.url), c.refused) << c.url;
}

}  // namespace
