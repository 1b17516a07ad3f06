// Physics files (.fiz / .chk) and the cab lines of model definitions (.mmd).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stock/Symdynam.h"
#include "support/TestSupport.h"

namespace {

// A physics file read from a text, as the file loader reads it.
struct Physics {
  SymChkFile file{nullptr, "dynamic\\PKP\\X\\X.FIZ", true};
  // Takes the text through the loader's steps without a file on disk: the text is set and reading
  // started before the first position is taken. The check on Parse runs for every text given here,
  // so a test that builds a Physics also demands that parsing ends with 0.
  explicit Physics(std::string_view text) {
    file.SetText(text);
    file.StartReading();
    SymPos pos = file.TextBegin();
    EXPECT_EQ(file.Parse(&file, pos, false), 0);
  }
};

TEST(SymChkFileTest, SectionsAndValues) {
  struct Row {
    const char* text;
    // The values expected after parsing; a field that the text does not set stays 0.
    double m, vmax, maxLoad, l;
  } rows[] = {
      {"Param. M=42000 Vmax=120\r\n", 42000, 120, 0, 0},
      {"param. M=1\r\n", 0, 0, 0, 0},                            // headers match with case
      {"Param M=1\r\n", 0, 0, 0, 0},                             // and with their dot
      {"Param. M = 5 Vmax=3\r\n", 0, 0, 0, 0},                   // blanks around '=' end the section
      {"Param. M=1 Load: MaxLoad=5\r\n", 1, 0, 0, 0},            // one section per line
      {"/* a/b Param. M=1 */ Dimensions: L=2\r\n", 0, 0, 0, 2},  // block comments
      {"// Param. M=1\r\n# Param. M=2\r\n//Param. M=3\r\nParam. Vmax=4\r\n", 0, 4, 0, 0},
      {"Param. Vmax=7\r\nParam. Vmax=undefined\r\n", 0, 7, 0, 0},  // "undefined" keeps the value
      {"Param. X=1 M=2\r\n", 2, 0, 0, 0},                          // unknown keys are passed over
      {"Param. M=1\r\nM=2\r\n", 1, 0, 0, 0},                       // pairs belong to the header's line
      {"Load: LoadQ=coal\nParam. M=3\n", 3, 0, 0, 0},              // LF line ends after a word
      {"Param. X\nDimensions: L=4\n", 0, 0, 0, 4},                 // and after an unknown key
  };
  for (const Row& r : rows) {
    // Each row gets a fresh file, because a value that is not read keeps what was there before.
    Physics p(r.text);
    EXPECT_EQ(p.file.param.M, r.m) << r.text;
    EXPECT_EQ(p.file.param.Vmax, r.vmax) << r.text;
    EXPECT_EQ(p.file.load.MaxLoad, r.maxLoad) << r.text;
    EXPECT_EQ(p.file.dimensions.L, r.l) << r.text;
  }
}

// The code in a section's schema settles how a value is read and what a failure leaves behind.
// LightP is first set to 3 and then given "x": the failed read overwrites the 3 with 0 and does
// not keep it.
TEST(SymChkFileTest, ValueCodes) {
  Physics p(
      "Param. Category=train LightP=3\r\nParam. LightP=x\r\n"
      "Brake: NBpA=300 BCN=x\r\nLoad: LoadQ=coal LoadAccepted=\r\n");
  EXPECT_EQ(p.file.param.Category, "train");
  EXPECT_EQ(p.file.param.LightP, 0);  // 'P': unreadable sets 0
  // 300 = 256 + 44, so a byte field keeps 44.
  EXPECT_EQ(p.file.brake.NBpA, 44);   // low 8 bits of 300
  EXPECT_EQ(p.file.brake.BCN, 0);
  EXPECT_EQ(p.file.load.LoadQ, "coal");
  // Nothing after '=' reads as an empty word here, although the same input makes the section's own
  // Parse return 'S' below.
  EXPECT_EQ(p.file.load.LoadAccepted, "");

  // The failure code of a section tells which value did not read.
  struct Row {
    const char* line;
    int code;
  } codes[] = {{" M=x\r\n", 'D'}, {" LightP=x\r\n", 'P'}, {" Category=\r\n", 'S'}, {" M=1\r\n", 0}};
  for (const Row& r : codes) {
    SymChkFile f(nullptr, "x.fiz", true);
    f.SetText(r.line);
    SymPos pos = f.TextBegin();
    // The section is parsed directly, so the line holds just the pairs, without a header. The
    // result is the schema code of the value that failed, or 0 when all were read.
    EXPECT_EQ(f.param.Parse(f, pos, 0), r.code) << r.line;
  }
}

// A header with a table makes the parser skip the lines after it. As the rows show, Cntrl. skips
// BCPN + 2 lines, RList: and DList: skip Size + 1, and MotorParamTable: skips SCPN + 1 with the
// SCPN read so far. With BCPN=2 four lines go, so after three table lines the Dimensions: line is
// swallowed as the fourth and L stays 0.
TEST(SymChkFileTest, TableLinesArePassedOver) {
  // Every table line would open a section if it were read.
  const std::string table = "Load: MaxLoad=9\r\n";
  struct Row {
    std::string text;
    double maxLoad, l;
  } rows[] = {
      {"Cntrl. BCPN=2\r\n" + table + table + table + table + "Dimensions: L=1\r\n", 0, 1},
      {"Cntrl. BCPN=2\r\n" + table + table + table + "Dimensions: L=1\r\n", 0, 0},  // the 4th line
      {"MotorParamTable: engageDia=1\r\nDimensions: L=1\r\n", 0, 0},                // no Cntrl. yet: 1 line
      {"Cntrl. SCPN=3\r\n" + table + table + "MotorParamTable: engageDia=1\r\n" + table + table + table +
           table + "Dimensions: L=1\r\n",
       0, 1},
      {"RList: Size=1 RVent=x\r\n" + table + table + "Dimensions: L=1\r\n", 0, 1},
      {"DList: Size=0\r\n" + table + "Dimensions: L=1\r\n", 0, 1},
      {"DList: Size=0\r\n\r\n" + table + "Dimensions: L=1\r\n", 9, 1},  // an empty table line counts
      {"Cntrl. BCPN=0\nx\ny\nDimensions: L=1\n", 0, 1},                 // LF line ends
      {"Cntrl. BCPN=0\r\nx\ny\r\nDimensions: L=1\n", 0, 1},             // mixed line ends
      {"Cntrl. BCPN=0 ASB=x\nx\ny\nDimensions: L=1\n", 0, 1},           // a word ends the line
  };
  for (const Row& r : rows) {
    Physics p(r.text);
    EXPECT_EQ(p.file.load.MaxLoad, r.maxLoad) << r.text;
    EXPECT_EQ(p.file.dimensions.L, r.l) << r.text;
  }
  Physics after("Cntrl. SCPN=3\r\na\r\nb\r\nMotorParamTable: engageDia=1\r\n");
  // The row count is taken from SCPN when the table's header is read, so Cntrl. has to come first;
  // in the opposite order below it stays 0.
  EXPECT_EQ(after.file.motorParamTable.rows, 3);
  Physics before("MotorParamTable: engageDia=1\r\nCntrl. SCPN=3\r\n");
  EXPECT_EQ(before.file.motorParamTable.rows, 0);
}

// Builds one text from the schemas themselves and reads it back, so a field whose schema entry
// points at the wrong member or has the wrong code shows up as a wrong value.
TEST(SymChkFileTest, EverySectionReadsEveryFieldOfItsSchema) {
  const char* headers[] = {"Param.",    "Wheels:",          "Load:",    "Dimensions:", "Brake:", "BuffCoupl.",
                           "Cntrl.",    "Security:",        "Light:",   "Clima:",      "Power:", "Engine:",
                           "Switches:", "MotorParamTable:", "Circuit:", "RList:",      "DList:"};
  // Parallel to headers: the count at index s belongs to headers[s]. A field added to a schema
  // needs its count raised here.
  const int fieldCounts[] = {7, 8, 5, 4, 14, 8, 15, 5, 8, 6, 7, 5, 1, 4, 5, 4, 7};
  // A file that sets every field: numbers to 7, words to "w".
  SymChkFile probe(nullptr, "x.fiz", true);
  std::string text;
  for (int s = 0; s < 17; ++s) {
    SymParam* section = probe.FindSection(headers[s]);
    ASSERT_NE(section, nullptr) << headers[s];
    // Entry 0 is no field but has a blank as its code; the fields start at 1 and an entry with the
    // code '^' ends them.
    EXPECT_EQ(section->Schema(0).code, ' ');
    int n = 0;
    text += headers[s];
    // n is raised before the next entry is fetched, so at the '^' entry it equals the number of
    // fields passed.
    for (SymParamEntry e = section->Schema(1); e.code != '^'; e = section->Schema(++n + 1)) {
      text += " " + std::string(e.key) + (e.code == 'S' ? "=w" : "=7");
      // These three keys set table lengths. The "7" just added is cut off and replaced by "0",
      // which keeps the tables at their shortest.
      if (e.key == "BCPN" || e.key == "Size" || e.key == "SCPN") text.resize(text.size() - 1), text += "0";
    }
    EXPECT_EQ(n, fieldCounts[s]) << headers[s];
    text += "\r\n";
    // With all counts 0, Cntrl. still takes two table lines, and MotorParamTable: (index 13),
    // RList: and DList: (15 and 16) take one. A wrong number here would let a table swallow the
    // next header, or leave table lines to be parsed.
    const int tableLines = std::string(headers[s]) == "Cntrl." ? 2 : s == 13 || s >= 15 ? 1 : 0;
    for (int i = 0; i < tableLines; ++i) text += "1 2 3\r\n";
  }
  // The dot is part of the header's name.
  EXPECT_EQ(probe.FindSection("Param"), nullptr);
  Physics p(text);
  for (const char* h : headers) {
    SymParam* section = p.file.FindSection(h);
    for (int i = 1; section->Schema(i).code != '^'; ++i) {
      SymParamEntry e = section->Schema(i);
      // Must name the same keys as the condition that wrote "0" above.
      const bool zero = e.key == "BCPN" || e.key == "Size" || e.key == "SCPN";
      // An entry holds a pointer to its target for a word, a real or a byte; the pointer that is
      // set tells which type to compare.
      if (e.text) {
        EXPECT_EQ(*e.text, "w") << h << e.key;
      } else if (e.real) {
        EXPECT_EQ(*e.real, 7) << h << " " << e.key;
      } else {
        EXPECT_EQ(*e.byte, zero ? 0 : 7) << h << " " << e.key;
      }
    }
  }
}

TEST(SymChkFileTest, DamagedTextReadsWithoutHarm) {
  std::string binary;
  // A fixed formula gives the same bytes on every run, so a failure can be repeated.
  for (int i = 0; i < 20000; ++i) binary += static_cast<char>((i * 7919 + (i >> 3)) & 0xFF);
  const std::string cases[] = {
      "Param. Vma",
      "Param. M=",
      "Brake: NBpA",
      "Cntrl. BCPN=255",
      "Cntrl. BCPN=255\r\n",
      "RList: Size=255 ",
      "DList: Size=255\n1\n",
      "/* Param. M=1",
      "Param. M=1 /*",
      "/",
      "Param.",
      "=",
      "Load: LoadQ",
      binary,
      binary + "Cntrl. BCPN=255",
  };
  for (const std::string& text : cases) {
    Physics p(text);
    if (text.find("/*") != std::string::npos && text.find("M=1") > text.find("/*")) {
      EXPECT_EQ(p.file.param.M, 0);
    }
  }
}

TEST(SymChkFileTest, LoadsThroughTheFileLoader) {
  testing_support::ScratchDir dir;
  testing_support::WriteFile(
      dir / "dynamic" / "pkp" / "et22" / "201e.fiz",
      "// ET22\r\nParam. Category=engine M=120000 Vmax=125\r\nDimensions: L=19.24\r\n");
  testing_support::WorkingDir wd(dir.path());
  SymChkFile f(nullptr, "dynamic\\PKP\\ET22\\201E.fiz", true);
  ASSERT_TRUE(f.Load(true));
  EXPECT_EQ(f.TypeId(), 38);
  EXPECT_EQ(f.param.Category, "engine");
  EXPECT_EQ(f.param.M, 120000);
  EXPECT_EQ(f.dimensions.L, 19.24);
  // The sections are members of the file and are not hung below it as children.
  EXPECT_EQ(f.FirstChild(), nullptr);
}

// The rows fix the form of a cab line: blanks may lead, any character may stand for the number,
// and exactly one blank follows the colon. The model runs to the next blank, tab or "//", so a
// second blank gives an empty model. A lower-case "none" also gives an empty model, which differs
// from null, where the line is no cab line at all.
TEST(SymMmdFileTest, CabLines) {
  struct Row {
    const char* line;
    const char* model;  // null: no cab line
  } rows[] = {
      {"  cab1model: kabina-ET22.t3d // comment", "kabina-ET22.t3d"},
      {"cab0model: none", ""},
      {"cab0model: None", "None"},
      {"cab2model:x.t3d", nullptr},
      {"cab1model:  x.t3d", ""},
      {"Cab1model: x.t3d", nullptr},
      {"cabXmodel: x.t3d\t", "x.t3d"},
      {"cab1model: x.t3d//c", "x.t3d"},
      {"cab1model: ", nullptr},
      {"cab1mode: x.t3d", nullptr},
      {"", nullptr},
  };
  for (const Row& r : rows) {
    auto m = CabModelOfLine(r.line);
    // Stops the test on a mismatch, since the model is dereferenced next.
    ASSERT_EQ(m.has_value(), r.model != nullptr) << r.line;
    if (m) {
      EXPECT_EQ(*m, r.model) << r.line;
    }
  }
  // Lines may end in CR LF, LF or a lone CR, and a cab with "none" adds no entry to the list.
  EXPECT_EQ(CabModels("models: x.t3d\r\ncab1model: a.t3d\ncab2model: none\rcab3model: b-interior.t3d"),
            (std::vector<std::string>{"a.t3d", "b-interior.t3d"}));
}

// The first line looks like a scenery statement on purpose: it must stay plain text and create no
// child.
TEST(SymMmdFileTest, LoadKeepsTheTextAndMakesNoStatements) {
  testing_support::ScratchDir dir;
  const std::string text = "node 1 0 x dynamic a b c\r\ncab1model: k.t3d\r\n";
  testing_support::WriteFile(dir / "dynamic" / "a" / "b" / "c.mmd", text);
  testing_support::WorkingDir wd(dir.path());
  SymMmdFile f(nullptr, "dynamic\\A\\B\\C.MMD", true);
  ASSERT_TRUE(f.Load(true));
  EXPECT_EQ(f.TypeId(), 2);
  EXPECT_EQ(f.Content(), text);
  EXPECT_EQ(f.FirstChild(), nullptr);
  // The size counts the bytes as stored, both characters of each line end included.
  EXPECT_EQ(f.size, static_cast<int32_t>(text.size()));
}

}  // namespace
