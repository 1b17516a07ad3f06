// String helpers shared by the faces.
#include <QWidget>

#include "LauncherTest.h"
#include "scenery/Symstatements.h"

TEST(StringHelpers, ReplaceInTextReplacesTheFirstOnly) {
  std::string t = "abcabc";
  EXPECT_TRUE(ReplaceInText(t, "bc", "X"));
  // Only the "bc" at index 1 goes; the one at index 4 stays. A search without a match returns
  // false and leaves the text as it was.
  EXPECT_EQ(t, "aXabc");
  EXPECT_FALSE(ReplaceInText(t, "zz", "Y"));
  EXPECT_EQ(t, "aXabc");
  std::string c = "a\tb\r\n";
  // Each control character becomes one blank, so CR LF gives two blanks and the length stays the
  // same.
  BlankControlChars(c);
  EXPECT_EQ(c, "a b  ");
}

TEST(StringHelpers, CsvFields) {
  struct Row {
    std::string text;
    std::vector<std::string> fields;
  } rows[] = {
      {"a,\"b,\"\"c\"\"\",d", {"a", "b,\"c\"", "d"}},
      {"a,,b", {"a", "", "b"}},
      {"\"x\"", {"x"}},
      {"\"open", {"open"}},  // an unterminated quote ends at the end of the text
      {" a , b", {" a ", " b"}},
  };
  for (const Row& r : rows) {
    size_t cursor = 0;
    std::vector<std::string> got;
    std::string field;
    // NextCsvField moves the cursor past the field and its comma, so the calls match the fields
    // one for one. In the first row the quoted comma stays in the field and each doubled quote
    // becomes one.
    while (cursor < r.text.size()) {
      NextCsvField(r.text, cursor, field);
      got.push_back(field);
    }
    EXPECT_EQ(got, r.fields) << r.text;
  }
  size_t cursor = 0;
  std::string field = "old";
  NextCsvField("", cursor, field);
  EXPECT_EQ(field, "");
  EXPECT_EQ(cursor, 0u);
}

TEST(StringHelpers, CommaTextSplitsOnCommasAndBlanks) {
  EXPECT_EQ(SplitCommaText("fullscreen yes"), (std::vector<std::string>{"fullscreen", "yes"}));
  // Unlike NextCsvField, the two commas before "e" give no empty entry, and quotes keep "c d"
  // whole.
  EXPECT_EQ(SplitCommaText("  a,b  \"c d\",,e"), (std::vector<std::string>{"a", "b", "c d", "e"}));
}

class NumberedNames : public RootTest {};

TEST_F(NumberedNames, NextFreeNumberedName) {
  Write("model_4.t3d", "");
  // 3 + 1 = 4 is taken by the file written above, so the search goes on to 5.
  EXPECT_EQ(NextFreeNumberedName("model_3.t3d", nullptr), "model_5.t3d");
  // The "_1" of the folder is not read as the file's number.
  EXPECT_EQ(NextFreeNumberedName("dir_1\\plik.txt", nullptr), "dir_1\\plik_1.txt");
  EXPECT_EQ(NextFreeNumberedName("a_x.txt", nullptr), "a_x_1.txt");
  // The counter overrides the 2 in the name: 7 + 1 = 8, which is also stored back.
  int counter = 7;
  EXPECT_EQ(NextFreeNumberedName("b_2.txt", &counter), "b_8.txt");
  EXPECT_EQ(counter, 8);
  EXPECT_EQ(NextFreeNumberedName("noext", nullptr), "_1noext");
}

TEST_F(NumberedNames, NextEditNameRemembersTheNumber) {
  plat::IniFile& ini = OpenIni();
  EXPECT_EQ(NextEditName("plik.vsf"), "plik_1.vsf");
  EXPECT_EQ(ini.ReadInteger("EDITS", "plik.vsf", 0), 1);
  // No plik_1.vsf was created, so the 2 comes from the number kept in the ini.
  EXPECT_EQ(NextEditName("plik.vsf"), "plik_2.vsf");
  EXPECT_EQ(ini.ReadInteger("EDITS", "plik.vsf", 0), 2);
  EXPECT_EQ(NextEditName("stacja_3.vsf"), "stacja_4.vsf");  // numbered already: not remembered
  EXPECT_FALSE(ini.ValueExists("EDITS", "stacja_3.vsf"));
}

TEST(WindowOpeners, CreateOnFirstUseAndShow) {
  // The launcher's "Edytor scenerii" and server buttons open their windows non-modally.
  QWidget* editor = nullptr;
  QWidget* server = nullptr;
  int made = 0;
  Faces().editor = [&] { return editor ? editor : (++made, editor = new QWidget()); };
  Faces().server = [&] { return server ? server : (++made, server = new QWidget()); };
  OpenEditor();
  OpenEditor();
  OpenServerWindow();
  ASSERT_TRUE(editor && server);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(server->isVisible());
  EXPECT_EQ(made, 2);
  // The openers capture this test's locals by reference, so they must be dropped before those go
  // out of scope.
  Faces() = FaceWindows();
  delete editor;
  delete server;
  OpenEditor();  // a face this build lacks does nothing
}

// The launcher's physics extension is the one the library scan and the vehicles' look-ups read.
TEST(Globals, OnePhysicsExtension) {
  // The setting is global and outlives the test, so its value is put back at the end.
  const std::string saved = PhysicsExtension;
  PhysicsExtension = "CHK";
  EXPECT_EQ(DefaultPhysicsExt, "CHK");
  DefaultPhysicsExt = "FIZ";
  EXPECT_EQ(PhysicsExtension, "FIZ");
  PhysicsExtension = saved;
}
