// A print into a file is written by Qt's PDF engine into a private folder outside the root and
// copied to the named file through the checked copy: a print file of the root planted as a link
// out (to an outside file, dangling, or in a folder linked out) is refused and the outside stays
// as it was; a plain file gets the document; the private folder goes with the object.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PdfFacts.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "support/TestSupport.h"
#include "viewer/Printfile.h"

namespace fs = std::filesystem;

namespace {

class PrintFileTest : public ::testing::Test {
 protected:
  PrintFileTest() { testing_support::WriteFile(outside_ / "kept.pdf", "outside"); }
  void SetUp() override { plat::RootPath::ClearCache(); }
  // A printer that prints into `file` as the print dialog leaves it.
  static void ToPdf(QPrinter& printer, const fs::path& file) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file.string()));
  }
  static bool Draw(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    painter.drawLine(0, 0, 100, 100);
    return painter.end();
  }
  void ExpectOutsideUntouched() const {
    EXPECT_EQ(testing_support::ReadFile(outside_ / "kept.pdf"), "outside");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside_.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "only kept.pdf stays outside";
  }

  testing_support::ScratchDir root_, outside_;
  testing_support::WorkingDir cwd_{root_.path()};
};

TEST_F(PrintFileTest, APrintFileLinkedOutOfTheRootIsRefused) {
  struct Row {
    const char* what;
    const char* file;
    std::function<void()> plant;
  };
  const std::vector<Row> rows = {
      {"a link to an outside file", "druk.pdf",
       [this] { fs::create_symlink(outside_ / "kept.pdf", root_ / "druk.pdf"); }},
      {"a dangling link out", "nowy.pdf", [this] { fs::create_symlink(outside_ / "nowy.pdf", root_ / "nowy.pdf"); }},
      {"a file in a folder linked out", "wydruki/x.pdf",
       [this] { fs::create_directory_symlink(outside_.path(), root_ / "wydruki"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.plant();
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, root_ / row.file);
    viewer::PrintFile file;
    std::string error;
    const bool begun = file.Begin(printer, &error);
    // Refused at once, or, should the check let it pass, when the document is copied.
    if (begun) {
      ASSERT_TRUE(Draw(printer));
      EXPECT_FALSE(file.Finish(&error));
    }
    EXPECT_NE(error.find("odnośnik prowadzi poza folder symulatora"_cp), std::string::npos) << error;
    EXPECT_EQ(file.Target(), root_ / row.file);
    ExpectOutsideUntouched();
  }
}

TEST_F(PrintFileTest, APlainFileGetsTheDocumentAndTheWorkGoes) {
  QPrinter printer(QPrinter::HighResolution);
  ToPdf(printer, root_ / "druk.pdf");
  fs::path written;
  {
    viewer::PrintFile file;
    std::string error;
    ASSERT_TRUE(file.Begin(printer, &error)) << error;
    EXPECT_TRUE(file.ToFile());
    written = printer.outputFileName().toStdString();
    EXPECT_NE(written.parent_path(), root_.path());
    EXPECT_FALSE(plat::Root().LiesInside(written));
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    ASSERT_TRUE(Draw(printer));
    // A link planted in the root after the dialog is still refused when the document is copied.
    fs::create_directories(root_ / "pozniej");
    viewer::PrintFile late;
    QPrinter other(QPrinter::HighResolution);
    ToPdf(other, root_ / "pozniej" / "x.pdf");
    ASSERT_TRUE(late.Begin(other, &error)) << error;
    ASSERT_TRUE(Draw(other));
    fs::remove_all(root_ / "pozniej");
    fs::create_directory_symlink(outside_.path(), root_ / "pozniej");
    EXPECT_FALSE(late.Finish(&error));
    ExpectOutsideUntouched();

    ASSERT_TRUE(file.Finish(&error)) << error;
  }
  EXPECT_EQ(pdf_check::Read(testing_support::ReadFile(root_ / "druk.pdf")).pages, 1);
  EXPECT_FALSE(fs::exists(written.parent_path()));
  // A printer that prints on paper is left alone.
  QPrinter paper(QPrinter::HighResolution);
  viewer::PrintFile none;
  std::string error;
  EXPECT_TRUE(none.Begin(paper, &error));
  EXPECT_FALSE(none.ToFile());
  EXPECT_TRUE(none.Finish(&error));
}

}  // namespace

// A print stopped half-way (a document cut short) never replaces the file the user named: the old
// document stays as it was, and the failure is told; the whole document then replaces it.
TEST_F(PrintFileTest, AnInterruptedPrintLeavesTheOldFileAsItWas) {
  testing_support::WriteFile(root_ / "druk.pdf", "stary wydruk");
  {
    // A document cut short on the way (the engine's file truncated before the copy).
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, root_ / "druk.pdf");
    viewer::PrintFile file;
    std::string error;
    ASSERT_TRUE(file.Begin(printer, &error)) << error;
    ASSERT_TRUE(Draw(printer));
    const fs::path written = printer.outputFileName().toStdString();
    fs::resize_file(written, fs::file_size(written) / 2);
    EXPECT_FALSE(file.Finish(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(testing_support::ReadFile(root_ / "druk.pdf"), "stary wydruk");
  }
  QPrinter printer(QPrinter::HighResolution);
  ToPdf(printer, root_ / "druk.pdf");
  viewer::PrintFile file;
  std::string error;
  ASSERT_TRUE(file.Begin(printer, &error)) << error;
  ASSERT_TRUE(Draw(printer));
  EXPECT_TRUE(file.Finish(&error)) << error;
  EXPECT_EQ(pdf_check::Read(testing_support::ReadFile(root_ / "druk.pdf")).pages, 1);
}
