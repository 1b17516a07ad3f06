// The installer-script generator: listings accumulate into archive and file lines, rescans
// replace, paths with commas stay whole, texture files are noted, and the script is written in
// the generator's layout only when a name was chosen.
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "addons/Fscript.h"
#include "addons/Scriptgen.h"
#include "launcher/LauncherTest.h"

namespace {

class Generator : public RootTest {};

}  // namespace

TEST(ScriptGen, ListingsAccumulateAndRescansReplace) {
  ScriptGenerator g;
  // The PACK: line names the archive that the later entries of the scan are credited to. Of those
  // entries only the tga and mmd ones survive below: Thumbs.db, info.txt, the lines without a
  // comma and the one that begins with a comma add nothing.
  g.Scan({"PACK:download\\pack.part1.7z,100,0000ABCD,2010-05-01 12:00:00",
          "dynamic\\abc\\x.tga,123,1A2B3C4D,2010-05-01 12:00:00",
          "abc,def\\x.mmd,5,00000001,2010-05-01 12:00:00", "dynamic\\abc\\Thumbs.db,1,2,3", "nocomma",
          ",lead", "dynamic\\abc\\info.txt,1,2,3", "end.txt"});
  EXPECT_EQ(g.archives,
            (std::vector<std::string>{"download\\pack.part1.7z=100,0000ABCD,2010-05-01 12:00:00"}));
  // The name ends at the third comma from the right, so "abc,def\x.mmd" keeps its own comma. The
  // entries come out in name order, not scan order, and carry the archive's name without its
  // folder.
  EXPECT_EQ(g.files,
            (std::vector<std::string>{"abc,def\\x.mmd=5,00000001,2010-05-01 12:00:00,pack.part1.7z",
                                      "dynamic\\abc\\x.tga=123,1A2B3C4D,2010-05-01 12:00:00,pack.part1.7z"}));
  EXPECT_EQ(g.textures, std::vector<std::string>{"dynamic\\abc\\x.tga"});
  EXPECT_EQ(g.ProposedName(), "download\\pack.v_i");

  ScriptGenerator h;
  h.Scan({"PACK:a.7z,1,1,1", "x.txt,1,1,1", "only-a.txt,1,1,1"});
  // x.txt passes from a.7z to b.7z here, and the next scan of b.7z turns 2,2,2 into 3,3,3 instead
  // of adding a second line. only-a.txt is in neither later scan and stays with a.7z.
  h.Scan({"PACK:b.7z,2,2,2", "x.txt,2,2,2"});
  h.Scan({"PACK:b.7z,3,3,3", "x.txt,3,3,3"});
  EXPECT_EQ(h.archives, (std::vector<std::string>{"a.7z=1,1,1", "b.7z=3,3,3"}));
  EXPECT_EQ(h.files, (std::vector<std::string>{"only-a.txt=1,1,1,a.7z", "x.txt=3,3,3,b.7z"}));
  EXPECT_EQ(h.ProposedName(), "");
  ScriptGenerator bare;
  bare.Scan({"no comma at all"});
  // The first line is taken as the archive even without PACK:, and with no comma to split at it is
  // kept without an equals sign.
  EXPECT_EQ(bare.archives, std::vector<std::string>{"no comma at all"});
}

TEST_F(Generator, WritesTheScriptOnlyUnderAChosenName) {
  Write("download/pack.txt",
        "PACK:pack.part1.7z,10,0000000A,2010-05-01 12:00:00\r\nscenery\\a.scn,5,00000005,"
        "2010-05-01 12:00:00\r\n");
  Purpose = "vk45";
  TFScript w;
  ASSERT_TRUE(w.ScanPackage("download\\pack.txt"));
  EXPECT_TRUE(!w.BuSaveAs->isHidden());
  EXPECT_EQ(w.BuSaveAs->toolTip().toStdString(), "pack.v_i");
  std::string proposed;
  // The hook stands in for the save dialog; its empty result means Cancel.
  w.SaveDialog1 = [&](const std::string& p) {
    proposed = p;
    return std::string();
  };
  w.Button1Click(w.Button1);
  EXPECT_EQ(proposed, "pack.v_i");
  EXPECT_FALSE(Exists("pack.v_i")) << "Cancel writes nothing";
  w.EdOpisPL->setText("Opis");
  w.MeOpisPL->setPlainText("Jedna\nDruga");
  // The handler is told which button was pressed. The hook would still return an empty name, so
  // this file can only come from the proposed name, placed beside the listing in download.
  w.Button1Click(w.BuSaveAs);
  EXPECT_FALSE(Exists("pack.v_i")) << "not into the root";
  EXPECT_EQ(Read("download/pack.v_i"),
            "[INFO]\r\npurpose=vk45\r\npl=Opis\r\n\r\n[PL]\r\nJedna\r\nDruga\r\n\r\n[VERIFY]\r\nscenery\\a."
            "scn=5,00000005,"
            "2010-05-01 12:00:00,pack.part1.7z\r\n\r\n[ARCHIVES]\r\npack.part1.7z=10,0000000A,2010-05-01 "
            "12:00:00\r\n\r\n[DOWNLOAD]\r\n\r\n[pack.part1.7z]\r\n*=raw\r\n");
  // Purpose outlives the window and went into [INFO] above, so it is put back.
  Purpose = "none";
  EXPECT_FALSE(w.ScanPackage("download\\missing.txt"));
  EXPECT_EQ(asker_.Questions().size(), 1u);
}

// Without "download\pack.txt" the generator says what the file is and how it looks.
TEST_F(Generator, AMissingListingSaysHowToMakeOne) {
  OpenScriptGenerator();
  // Asserted rather than expected, because question 0 is read next.
  ASSERT_EQ(asker_.Questions().size(), 1u);
  const std::string& text = asker_.Questions()[0].text;
  EXPECT_NE(text.find("download\\pack.txt"), std::string::npos);
  EXPECT_NE(text.find("PACK:"), std::string::npos) << "the form of its first line";
  EXPECT_EQ(FScript, nullptr) << "no empty window";
}
