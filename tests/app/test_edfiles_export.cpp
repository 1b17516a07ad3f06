// The editor's export of the sample store through the export dialog, as the program wires it.
#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "SampleEditor.h"
#include "convert/Fexport.h"
#include "platform/Cp1250Literal.h"
#include "editor/Feditor.h"
#include "support/TestSupport.h"

// The editor's export of the sample store eksport.vsf writes signals, objects, a train set,
// terrain, catenary and forest walls; the editor loads the sample's cell map for it, so the train
// set names its track as the track statement does, with its cell prefix.
TEST_F(SampleEditor, ExportWritesSignalsObjectsAndTrainSet) {
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("eksport.vsf"));
  // The dialog is modal: the export button is pressed from inside its loop, and a dialog still
  // open a little later is closed so that a failure cannot hang the test.
  QTimer::singleShot(0, [] { FExport->BuExportSCNClick(); });
  // Tied to the editor: once the editor (and with it the dialog) is gone the timer must not fire.
  QTimer::singleShot(5000, editor.get(), [] {
    if (FExport) FExport->close();
  });
  editor->Button16Click();
  EXPECT_TRUE(FExport->LastError.empty()) << FExport->LastError;
  // The dialog closed; the editor's status line says what the export wrote.
  EXPECT_EQ(editor->ResultLine().rfind("Wyeksportowano scenerię do pliku "_cp, 0), 0u) << editor->ResultLine();
  EXPECT_NE(editor->ResultLine().find("EXPORT.SCN"), std::string::npos) << editor->ResultLine();
  // Opened again and closed without a command, the dialog leaves no result of the earlier opening.
  QTimer::singleShot(0, [] { FExport->close(); });
  editor->Button16Click();
  EXPECT_EQ(editor->ResultLine(), "Okno eksportu zamknięto: nic nie wyeksportowano"_cp);
  std::string text = testing_support::ReadFile(root_.path() / "scenery" / "EXPORT.SCN");
  for (const char* expected :
       {"include sem/sp4.inc IIISp12 ", "node -1 0 budka model ",
        "\r\ntrainset none prz_t1 40 0.0\r\nnode -1 0 EN57-1 dynamic ", "node -1 0 none  triangles grass\r\n",
        "node -1 0 12.3 triangles grass\r\n", "include tra/hm.inc 0012300 ", "node -1 0 r3 traction ",
        "include tr/slup-2j.inc ", "node -1 0 none triangles las1\r\n",
        "node -1 0 s12.3 triangles grass\r\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}
