// The export and GIS-data dialogs belong to other faces: the editor reaches them through the face
// registry, handing over its own store, and without them its menu entries are grey and say why.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "EditorSample.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Globals.h"

namespace {

class EditorFaceDialogs : public editor_test::EditorSampleTest {
 protected:
  ~EditorFaceDialogs() override { Faces() = saved_; }
  // The entry with `text` and the menu holding it, shown as a user opens it.
  QAction* Entry(TFEditor& w, std::string_view text) {
    for (QAction* top : w.menuBar()->actions())
      if (QMenu* menu = top->menu())
        for (QAction* a : menu->actions())
          if (a->text() == plat::QStringFromCp1250(text)) {
            emit menu->aboutToShow();
            return a;
          }
    ADD_FAILURE() << text;
    return nullptr;
  }
  const FaceWindows saved_ = Faces();
};

}  // namespace

TEST_F(EditorFaceDialogs, WithoutTheFacesTheEntriesAreGreyAndSayWhy) {
  Faces().gisData = nullptr;
  Faces().closeGisData = nullptr;
  Faces().exportStore = nullptr;
  TFEditor& w = Open();
  for (std::string_view text : {"Dodawanie danych zewnętrznych"_cp, "Eksport scenerii do pliku SCN ..."_cp}) {
    QAction* a = Entry(w, text);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->isEnabled()) << text;
    EXPECT_TRUE(a->toolTip().contains("nie ma")) << a->toolTip().toStdString();
  }
  w.GisDataClick();  // nothing to open: nothing happens
  w.Button16Click();
  EXPECT_TRUE(w.close());
}

TEST_F(EditorFaceDialogs, TheDialogsGetTheEditorsOwnStore) {
  QWidget* exportParent = nullptr;
  StoreExport exported;
  int exports = 0, shown = 0, closed = 0;
  store::BinManager* shownFor = nullptr;
  std::string exportResult;
  Faces().exportStore = [&](QWidget* parent, const StoreExport& request) {
    ++exports;
    exportParent = parent;
    exported = request;
    return exportResult;
  };
  Faces().gisData = [&](store::BinManager* store) {
    ++shown;
    shownFor = store;
  };
  Faces().closeGisData = [&] { ++closed; };
  TFEditor& w = Open();
  QAction* exporting = Entry(w, "Eksport scenerii do pliku SCN ..."_cp);
  QAction* gisData = Entry(w, "Dodawanie danych zewnętrznych"_cp);
  ASSERT_TRUE(exporting && gisData);
  // Usable, and no reason for being grey left in the tool tip (Qt shows the entry's text then).
  for (QAction* a : {exporting, gisData}) {
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(a->toolTip().contains("nie ma")) << a->toolTip().toStdString();
  }
  w.OriginEastM = 526000;
  w.OriginNorthM = 699000;
  exporting->trigger();
  ASSERT_EQ(exports, 1);
  EXPECT_EQ(exportParent, &w);
  EXPECT_EQ(exported.store, &w.Store);
  EXPECT_EQ(exported.vsfName, w.FileName);
  EXPECT_FALSE(exported.vsfName.empty());
  EXPECT_EQ(exported.selection, w.State.Selected);
  EXPECT_EQ(exported.originEastM, 526000);
  EXPECT_EQ(exported.originNorthM, 699000);
  // The dialog's result, or that nothing was exported, replaces whatever the status line said.
  EXPECT_EQ(w.ResultLine(), "Okno eksportu zamknięto: nic nie wyeksportowano"_cp);
  exportResult = "Wyeksportowano scenerię do pliku scenery\\a.scn (obiektów: 3)"_cp;
  exporting->trigger();
  EXPECT_EQ(w.ResultLine(), exportResult);
  gisData->trigger();
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(shownFor, &w.Store);
  w.close();
  QApplication::processEvents();
  EXPECT_EQ(closed, 1);
}
