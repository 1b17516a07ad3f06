// The BVE face: route files listed below "Railway\Route" (depth first, "." folders and links
// left alone, ".csv" without case), a route read into the window's lines with its size capped,
// and the window on the sample's BVE root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <string>
#include <vector>

#include "foreign/Bveroutes.h"
#include "foreign/F_bve.h"
#include "platform/Asker.h"
#include "platform/RootPath.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::WriteFile;

namespace {

std::vector<std::string> Texts(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

}  // namespace

TEST(BveRoutes, ListedDepthFirstWithoutDotFoldersOrLinks) {
  testing_support::ScratchDir dir;
  const fs::path route = dir / "Railway" / "Route";
  WriteFile(route / "a.csv", "x");
  WriteFile(route / "Linia" / "Wariant" / "b.CSV", "x");
  WriteFile(route / "Linia" / "c.csv", "x");
  WriteFile(route / "Linia" / "opis.txt", "x");
  WriteFile(route / ".old" / "d.csv", "x");
  WriteFile(dir / "outside" / "e.csv", "x");
  fs::create_directory_symlink(dir / "outside", route / "link");       // a link leaving the tree
  fs::create_directory_symlink(route, route / "Linia" / "loop");       // a link loop
  fs::create_symlink(dir / "outside" / "e.csv", route / "f.csv");      // a linked file
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "d" + std::to_string(i) + "/";
  WriteFile(route / deep / "g.csv", "x");  // deeper than the search goes
  fs::create_directories(route / "zamkniety");
  WriteFile(route / "zamkniety" / "h.csv", "x");
  ::chmod((route / "zamkniety").c_str(), 0);
  const bool rootReads = ::access((route / "zamkniety").c_str(), R_OK) == 0;  // root reads anyway

  const std::vector<std::string> listed = foreign::ListBveRoutes(route);
  ::chmod((route / "zamkniety").c_str(), 0755);
  std::vector<std::string> expected = {"a.csv", "Linia\\c.csv", "Linia\\Wariant\\b.CSV"};
  if (rootReads) expected.push_back("zamkniety\\h.csv");
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(foreign::ListBveRoutes(dir / "none").empty());
}

TEST(BveRoutes, RouteReadIntoLinesWithinItsFolder) {
  testing_support::ScratchDir dir;
  const fs::path route = dir / "Railway" / "Route";
  WriteFile(route / "Linia" / "a.csv", "With Route\r\n.Gauge 1435\r\n\r\nlast");
  WriteFile(dir / "secret.csv", "no");
  fs::create_symlink(dir / "secret.csv", route / "s.csv");
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(foreign::ReadBveRoute(route, "Linia\\a.csv", lines, &error)) << error;
  EXPECT_EQ(lines, (std::vector<std::string>{"With Route", ".Gauge 1435", "", "last"}));
  for (const char* bad : {"..\\secret.csv", "/etc/passwd", "s.csv", "Linia\\none.csv"}) {
    SCOPED_TRACE(bad);
    error.clear();
    EXPECT_FALSE(foreign::ReadBveRoute(route, bad, lines, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(lines.empty());
  }
  // A file beyond the limit is not read at all.
  const fs::path big = route / "big.csv";
  WriteFile(big, "x");
  fs::resize_file(big, foreign::kBveRouteFileLimit + 1);
  EXPECT_FALSE(foreign::ReadBveRoute(route, "big.csv", lines, &error));
}

// The window on sample/bve: the routes sorted, ".old" left out, a route read, shown afresh.
TEST(BveWindow, ListsTheSampleRoutes) {
  testing_support::WorkingDir cwd{testing_support::SourceDir() / "sample" / "bve"};
  plat::RootPath::ClearCache();
  plat::ScriptedAsker asker;
  plat::AskerScope scope{&asker};
  auto* w = new TF_BVE();
  EXPECT_EQ(w->windowTitle(), "BVE");
  EXPECT_EQ(w->Label1->text(), "Under construction");
  EXPECT_EQ(w->Label1->font().pixelSize(), 64);
  w->show();
  QApplication::processEvents();
  const std::vector<std::string> routes = {"Linia1\\Wariant_A\\trasa.csv", "Linia1\\Wariant_B\\TRASA_NOC.CSV",
                                           "Linia2\\krotka.csv"};
  EXPECT_EQ(Texts(w->ListBoxS), routes);
  w->Button2Click();  // nothing chosen: nothing read
  EXPECT_TRUE(w->RouteLines.empty());
  w->ListBoxS->setCurrentRow(2);
  w->Button2->click();
  EXPECT_EQ(w->RouteLines, (std::vector<std::string>{"With Route", ".Comment Linia 2"}));
  w->AddRoute("Linia0\\x.csv");
  EXPECT_EQ(Texts(w->ListBoxS).front(), "Linia0\\x.csv");  // the list sorts itself
  w->hide();
  w->show();
  EXPECT_EQ(Texts(w->ListBoxS), routes);
  EXPECT_TRUE(asker.Questions().empty());
  EXPECT_EQ(F_BVE, w);
  delete w;
  EXPECT_EQ(F_BVE, nullptr);
}
