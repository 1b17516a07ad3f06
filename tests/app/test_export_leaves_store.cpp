// An export reads the store: "Eksport" > "v1" on the sample's przyklad.vsf leaves every record
// as it was loaded (tracks without a width keep none, the target keeps its option words), so the
// editor has nothing to ask about at the next open; an option the user really changes in the
// dialog is a change, asked about as such.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "SampleEditor.h"
#include "convert/Fexport.h"
#include "editor/Feditor.h"
#include "platform/Cp1250Literal.h"
#include "store/Binclass.h"
#include "support/TestSupport.h"

namespace {

std::string StoreImage(const store::BinManager& bin) {
  std::string out;
  for (int n = 0; n < bin.SlotCount(); ++n)
    if (const store::VsfRecord* r = bin.SlotAt(n)) out.append(reinterpret_cast<const char*>(r), store::kSlotBytes);
  return out;
}

// The slots and byte offsets where two images differ, for the failure message.
std::string Differences(const std::string& a, const std::string& b) {
  std::string out;
  if (a.size() != b.size()) return "slot counts " + std::to_string(a.size() / 128) + " and " + std::to_string(b.size() / 128);
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) out += " slot " + std::to_string(i / 128) + " byte " + std::to_string(i % 128);
  return out;
}

// The dialog is modal: `inside` runs from its loop; a dialog still open later is closed so that a
// failure cannot hang the test.
void RunExportDialog(TFEditor& editor, std::function<void()> inside) {
  QTimer::singleShot(0, [inside] { inside(); });
  QTimer::singleShot(20000, &editor, [] {
    if (FExport && FExport->isVisible()) FExport->close();
  });
  editor.Button16Click();
}

// The lines of the text that name the width of a track: "... track normal <len> <gauge> ...".
int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(SampleEditor, ExportLeavesTheStoreAsLoaded) {
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("przyklad.vsf"));
  const std::string loaded = StoreImage(editor->Store);
  // The sample holds tracks without a width of their own: the export writes the layer's gauge.
  int widthless = 0;
  for (int n = 0; n < editor->Store.SlotCount(); ++n)
    if (const store::VsfRecord* r = editor->Store.SlotAt(n); r && r->Group() == 4 && r->count >= 1 &&
                                                             store::IsPathSegment(r) && r->width1 == 0)
      ++widthless;
  ASSERT_GT(widthless, 0);

  // "v1" as the dialog opens.
  RunExportDialog(*editor, [] { FExport->BuExportSCNClick(); });
  EXPECT_EQ(editor->ResultLine().rfind("Wyeksportowano scenerię do pliku "_cp, 0), 0u) << editor->ResultLine();
  EXPECT_TRUE(StoreImage(editor->Store) == loaded) << Differences(StoreImage(editor->Store), loaded);
  EXPECT_FALSE(editor->StoreChanged());
  const std::string text = testing_support::ReadFile(root_.path() / "scenery" / "przyklad-vsf.scn");
  ASSERT_FALSE(text.empty()) << editor->ResultLine();
  // Every track is written with the sample's standard gauge, stored or not.
  EXPECT_GE(CountOf(text, " 1.435 "), widthless) << text;

  // The export with the target chosen in the list and its options untouched.
  RunExportDialog(*editor, [] {
    ASSERT_GT(FExport->ChLiBoFiles->count(), 0);
    FExport->ChLiBoFiles->setCurrentRow(0);
    FExport->BuExportSCNClick();
  });
  EXPECT_EQ(editor->ResultLine().rfind("Wyeksportowano scenerię do pliku "_cp, 0), 0u) << editor->ResultLine();
  EXPECT_TRUE(StoreImage(editor->Store) == loaded) << Differences(StoreImage(editor->Store), loaded);
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "scenery" / "przyklad-vsf.scn").size(), text.size());

  // The next open asks nothing.
  const size_t asked = asker_.Questions().size();
  EXPECT_TRUE(editor->MayReplaceStore("tramwaj.vsf"));
  EXPECT_EQ(asker_.Questions().size(), asked);

  // A box the user really ticks off is a change of the target, and the next open asks about it.
  RunExportDialog(*editor, [] {
    FExport->ChLiBoFiles->setCurrentRow(0);
    QCheckBox* box = FExport->OptionBoxes.front();
    box->setChecked(!box->isChecked());
    FExport->close();
  });
  EXPECT_TRUE(editor->StoreChanged());
  EXPECT_FALSE(editor->MayReplaceStore("tramwaj.vsf"));  // the fixture's asker answers "Anuluj"
  ASSERT_GT(asker_.Questions().size(), asked);
  EXPECT_NE(asker_.Questions().back().text.find("niezapisane zmiany"), std::string::npos);
}
