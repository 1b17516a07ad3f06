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

}  // namespace
