// The direction-line file to and from the web service, against a local server.
#include <gtest/gtest.h>

#include <QLabel>

#include "addons/ClientTest.h"
#include "convert/Fexport.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "store/Binman.h"
#include "support/StoreBuilder.h"

using testing_support::HttpReply;
using testing_support::HttpRequest;

namespace {

class ExportDialogWeb : public ClientTest {
 protected:
  ExportDialogWeb() {
    bin.Allocate(0x4001, 1, false);
    dialog.ExportStore = &bin;
    dialog.ExportVsfName = "a.vsf";
  }
  store::BinManager bin;
  TFExport dialog;
};

TEST_F(ExportDialogWeb, LinesAreSentOnlyWithACompleteLogin) {
  const std::string lines =
      "K,PUWG1992,50003000,0.0,100,100,900,100,L1\r\nC,PUWG1992,50003000,ABC,\"A b\"\r\n";
  Write("KIERUNK.CSV", lines);
  dialog.LoginComplete = [] { return false; };
  dialog.Button5Click();
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_NE(dialog.LastError.find("zalogowania"), std::string::npos);

  dialog.LoginComplete = [] { return true; };
  dialog.Button5Click();
  ASSERT_EQ(server_.RequestCount(), 1u);
  const HttpRequest r = server_.Requests().back();
  EXPECT_EQ(r.path, "/update1/");
  EXPECT_EQ(r.FormField("action"), "lines");
  EXPECT_EQ(r.FormField("file"), lines);
  EXPECT_EQ(r.Header("Host"), "varnolet.test:" + std::to_string(server_.Port()));
}

TEST_F(ExportDialogWeb, FetchedLinesAreCheckedBeforeTheyReplaceTheFile) {
  server_.Route("/gisdata/lines.csv", HttpReply::Text("K,PUWG1992,50003000,0.0,100,100,900,100,L1\r\n"
                                                      "K,PUWG1992,50003000,0.0,nan,100,900,100,L2\r\n"
                                                      "C,PUWG1992,50003000,AB1,\"x\"\r\n"
                                                      "C,PUWG1992,50003000,ABC,\"Miasto\"\r\n"));
  dialog.Button6Click();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  EXPECT_EQ(Read("KIERUNK.CSV"),
            "K,PUWG1992,50003000,0.0,100,100,900,100,L1\r\nC,PUWG1992,50003000,ABC,\"Miasto\"\r\n");
  EXPECT_NE(dialog.LastReport.find(": 2"), std::string::npos) << dialog.LastReport;
  // The result stands in the result line, not in the window's title.
  EXPECT_EQ(dialog.LastResult, dialog.LastReport);
  EXPECT_EQ(plat::Cp1250FromQString(dialog.LaResult->text()), dialog.LastReport);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Parametry eksportowania scenerii"));
  EXPECT_FALSE(Exists("KIERUNK.CSV.part"));

  // A failed download keeps the file there was and says why it failed.
  server_.Route("/gisdata/lines.csv", HttpReply::Text("gone", 404));
  dialog.Button6Click();
  EXPECT_NE(dialog.LastError.find("Nie pobrano pliku KIERUNK.CSV"), std::string::npos) << dialog.LastError;
  EXPECT_NE(dialog.LastError.find("kodem HTTP 404"), std::string::npos) << dialog.LastError;
  EXPECT_EQ(Read("KIERUNK.CSV"),
            "K,PUWG1992,50003000,0.0,100,100,900,100,L1\r\nC,PUWG1992,50003000,ABC,\"Miasto\"\r\n");
}

// A fetch that brings nothing valid keeps the file there was and says why, in the result line
// (never the previous result) and in the message; a body cut inside its last line keeps the whole
// lines only and names the cut one; a file that cannot be replaced is told once.
TEST_F(ExportDialogWeb, AFetchReplacesTheFileOnlyWithValidLinesAndEndsWithItsOwnResult) {
  const std::string old =
      "K,PUWG1992,50003000,0.0,100,100,900,100,L1\r\nC,PUWG1992,50003000,ABC,\"Miasto\"\r\n";
  const struct {
    const char* what;
    std::string body;
    std::string file;                // KIERUNK.CSV afterwards
    bool failed;                     // told as a failure (LastError)
    std::vector<std::string_view> told;  // each stands in the result line
  } rows[] = {
      {"an error page", "<html><body>Blad serwera</body></html>\r\n", old, true,
       {"nie zawiera żadnego poprawnego wiersza"_cp, "pozostaje bez zmian"_cp}},
      {"an empty body", "", old, true, {"pust"_cp, "bez zmian"_cp}},
      {"blank lines only", "\r\n\r\n", old, true, {"pusta"_cp, "pozostaje bez zmian"_cp}},
      {"a body cut inside its last line",
       "K,PUWG1992,50003000,0.0,200,200,800,200,N1\r\nK,PUWG1992,50003000,0.0,100,100,900,10", 
       "K,PUWG1992,50003000,0.0,200,200,800,200,N1\r\n", false,
       {"wierszy: 1"_cp, "ucięty ostatni wiersz"_cp, "\"K,PUWG1992,50003000,0.0,100,100,900,10\""}},
      {"one cut line only", "K,PUWG1992,50003000,0.0,100,100,900,10", old, true,
       {"ucięty ostatni wiersz"_cp, "pozostaje bez zmian"_cp}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Write("KIERUNK.CSV", old);
    dialog.ShowResult("poprzedni wynik");
    server_.Route("/gisdata/lines.csv", HttpReply::Text(row.body));
    dialog.Button6Click();
    EXPECT_EQ(Read("KIERUNK.CSV"), row.file);
    EXPECT_FALSE(Exists("KIERUNK.CSV.part"));
    EXPECT_EQ(dialog.LastError.empty(), !row.failed) << dialog.LastError;
    const std::string shown = plat::Cp1250FromQString(dialog.LaResult->text());
    EXPECT_EQ(shown, dialog.LastResult);
    for (const std::string_view part : row.told) EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
    if (row.failed) {
      EXPECT_EQ(shown, dialog.LastError);
    }
  }

  // A failed transfer ends with its own result line too.
  Write("KIERUNK.CSV", old);
  dialog.ShowResult("poprzedni wynik");
  server_.Route("/gisdata/lines.csv", HttpReply::Text("gone", 404));
  dialog.Button6Click();
  EXPECT_NE(dialog.LastResult.find("kodem HTTP 404"), std::string::npos) << dialog.LastResult;
  EXPECT_EQ(plat::Cp1250FromQString(dialog.LaResult->text()), dialog.LastResult);
  EXPECT_EQ(Read("KIERUNK.CSV"), old);

  // A file that cannot be replaced (a folder stands at its name): told once, nothing written.
  std::filesystem::remove(root_ / "KIERUNK.CSV");
  std::filesystem::create_directory(root_ / "KIERUNK.CSV");
  server_.Route("/gisdata/lines.csv", HttpReply::Text(old));
  dialog.Button6Click();
  const std::string refusal(std::string_view("Nie można zapisać pliku KIERUNK.CSV"_cp));
  const size_t first = dialog.LastError.find(refusal);
  ASSERT_NE(first, std::string::npos) << dialog.LastError;
  EXPECT_EQ(dialog.LastError.find(refusal, first + 1), std::string::npos) << dialog.LastError;
  EXPECT_EQ(dialog.LastResult, dialog.LastError);
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "KIERUNK.CSV"));
  EXPECT_FALSE(Exists("KIERUNK.CSV.part"));
}

}  // namespace

namespace {

// A hostile server and a hostile tree: links at the file and at its download, damaged lines.
TEST_F(ExportDialogWeb, AFetchWritesNothingThroughALinkAndKeepsOnlyWholeValidLines) {
  const std::string good = "K,PUWG1992,50003000,0.0,100,100,900,100,L1\r\n";
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "cel.csv", "outside");
  server_.Route("/gisdata/lines.csv", HttpReply::Text(good));
  for (const char* link : {"KIERUNK.CSV", "KIERUNK.CSV.part"}) {
    SCOPED_TRACE(link);
    std::filesystem::remove(root_ / "KIERUNK.CSV");
    std::filesystem::remove(root_ / "KIERUNK.CSV.part");
    std::filesystem::create_symlink(outside / "cel.csv", root_ / link);
    dialog.Button6Click();
    EXPECT_EQ(testing_support::ReadFile(outside / "cel.csv"), "outside") << dialog.LastResult;
  }
  std::filesystem::remove(root_ / "KIERUNK.CSV");
  std::filesystem::remove(root_ / "KIERUNK.CSV.part");

  // NUL bytes, a huge line, LF and CRLF mixed, a valid line then junk in the same line.
  std::string body = good;
  body += std::string("K,PUWG1992,50003000,0.0,100,100,900,100,L\0X\r\n", 46);
  body += "K,PUWG1992,50003000,0.0,100,100,900,100," + std::string(5000, 'x') + "\r\n";
  body += "C,PUWG1992,50003000,ABC,\"Miasto\"\n";
  body += "K,PUWG1992,50003000,0.0,100,100,900,100,L1\r\n<html>\r\n";
  body += "K,PUWG1992,50003000,0.0,100,100,900,100,L3,\"x\",junk\r\n";
  server_.Route("/gisdata/lines.csv", HttpReply::Text(body));
  dialog.Button6Click();
  EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
  EXPECT_EQ(Read("KIERUNK.CSV"), good + "C,PUWG1992,50003000,ABC,\"Miasto\"\r\n" + good);
  EXPECT_NE(dialog.LastReport.find("wierszy: 3"), std::string::npos) << dialog.LastReport;
}

}  // namespace
