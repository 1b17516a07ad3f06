// The simulator's log read for missing files and bad sounds, the sound header repair, the kinds
// of dropped files and the archives that may be unpacked into the root (made with the real 7-Zip).
#include <cstring>

#include "launcher/LauncherTest.h"
#include "shell/Logtools.h"
#include "shell/Unpack7z.h"

namespace fs = std::filesystem;

namespace {

// Stores v little-endian over four bytes already there; nothing is appended, so at + 3 must lie
// inside s. 22050 is 0x5622 and becomes 22 56 00 00.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Reads back what Put32 stored, highest byte first. The cast to uint8_t matters where char is
// signed: the byte 0xAC of 44100 (0xAC44) would otherwise be widened to a negative number.
uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

// A mono 16-bit RIFF file at `rate` Hz with `samples` samples of a ramp.
std::string Wave(uint32_t rate, int samples = 100, uint32_t fmtSize = 16) {
  std::string w(44, '\0');
  std::memcpy(&w[0], "RIFF", 4);
  std::memcpy(&w[8], "WAVE", 4);
  std::memcpy(&w[12], "fmt ", 4);
  Put32(w, 16, fmtSize);
  // Two 16-bit fields in one store: format 1 (PCM) in the low half and one channel in the high
  // half. Bytes 32 to 35 are filled the same way, with 2 bytes a frame and 16 bits a sample.
  Put32(w, 20, 1 | 1u << 16);
  Put32(w, 24, rate);
  Put32(w, 28, static_cast<uint32_t>(uint64_t(rate) * 2));
  Put32(w, 32, 2 | 16u << 16);
  std::memcpy(&w[36], "data", 4);
  Put32(w, 40, static_cast<uint32_t>(samples * 2));
  for (int i = 0; i < samples; ++i) {
    w += static_cast<char>(i & 0xFF);
    w += static_cast<char>((i * 7) & 0xFF);
  }
  // Written last, because it needs the final length: 100 samples make 44 + 200 = 244 bytes, so 236
  // is stored.
  Put32(w, 4, static_cast<uint32_t>(w.size() - 8));
  return w;
}

// A log with every keyword, repeats, other keywords, lines without ":" and mixed line ends.
const char kLog[] =
    "Missed file: first line is never read\r\n"
    "Missed texture: tory\\szyna\r\n"
    "Missed texture: tory\\szyna\r\n"
    "Missed texture:  Tory\\Szyna  \n"
    "Missed include: przyklad\\most.inc\r"
    "Missed timetable: rozklad1\r\n"
    "Missed file: dynamic\\pkp\\a.mmd\r\n"
    "Missed file: dynamic\\pkp\\a.mmd\r\n"
    "missed file: lower case keyword\r\n"
    "Missed  file: two blanks\r\n"
    "Missed file:\r\n"
    "no colon at all\r\n"
    "Bad sound: x.wav\r\n"
    "Power lost: track 1: more colons\r\n"
    "Missed include: a:b.inc";

TEST(SimulatorLog, MissedFilesByTheFourRulesOnceSortedWithCrLf) {
  // The four rules: a texture gains ".dds", an include "scenery\" in front, a timetable both
  // "scenery\" and ".txt", and a file stays as it is. Blanks around the name go, and just the
  // first colon splits, so "a:b.inc" survives. A lone "\r" ends a line too.
  const std::vector<std::string> paths = launcher::MissedFiles(kLog);
  // Exact duplicates go; the same name in other letters stays (a Linux root tells them apart).
  const std::vector<std::string> expected{"dynamic\\pkp\\a.mmd",
                                          "scenery\\a:b.inc",
                                          "scenery\\przyklad\\most.inc",
                                          "scenery\\rozklad1.txt",
                                          "Tory\\Szyna.dds",
                                          "tory\\szyna.dds"};
  // The order ignores case at first: plain byte order would put "Tory" ahead of "dynamic".
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(launcher::MissedListText({"a", "b"}), "a\r\nb\r\n");
  EXPECT_EQ(launcher::MissedListText({}), "");
}

TEST(SimulatorLog, DamagedLogsGiveNoEntriesAndNoHang) {
  EXPECT_TRUE(launcher::MissedFiles("").empty());
  EXPECT_TRUE(launcher::MissedFiles("only the first line: Missed file: x").empty());
  std::string binary(1 << 16, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 131 % 256);
  launcher::MissedFiles(binary);  // anything, but no crash
  // A million lines, a tenth of them missing textures of 1000 names.
  std::string big = "header\r\n";
  for (int i = 0; i < 1000000; ++i)
    big += i % 10 ? "Sound volume: 1\r\n" : "Missed texture: t" + std::to_string(i % 1000) + "\r\n";
  // Textures come at multiples of ten, and i % 1000 then takes just 0, 10 and so on up to 990: 100
  // names from 100000 lines.
  EXPECT_EQ(launcher::MissedFiles(big).size(), 100u);
}

// The byte rate is scaled along with the rate: 22050 * 22050 / 11025 = 44100. In the row with the
// largest rate that product needs more than 32 bits. A zero rate cannot be divided by, so such a
// header is reported and its byte rate left as it was.
TEST(SoundHeader, TheRateGoesTo22050AndOnlyBytes24To31Change) {
  struct Case {
    uint32_t rate, byteRate;
    launcher::WavFix fix;
    uint32_t newByteRate;
  } cases[] = {
      {44100, 88200, launcher::WavFix::Fixed, 44100},
      {11025, 22050, launcher::WavFix::Fixed, 44100},
      {22050, 44100, launcher::WavFix::AlreadyRight, 44100},
      {0, 88200, launcher::WavFix::ZeroRate, 88200},
      // The largest rate: the byte rate shrinks, nothing overflows.
      {0xFFFFFFFFu, 0xFFFFFFFFu, launcher::WavFix::Fixed, 22050},
  };
  for (const Case& c : cases) {
    std::string w = Wave(44100);
    Put32(w, 24, c.rate);
    Put32(w, 28, c.byteRate);
    // 32 bytes are just enough, since the byte rate ends at byte 31; the 31-byte header below is
    // refused. FixWavHeader changes the string in place, hence the copy for comparison.
    std::string header = w.substr(0, 32);
    const std::string before = header;
    EXPECT_EQ(launcher::FixWavHeader(header), c.fix) << c.rate;
    EXPECT_EQ(Get32(header, 28), c.newByteRate) << c.rate;
    EXPECT_EQ(header.substr(0, 24), before.substr(0, 24));
    if (c.fix == launcher::WavFix::Fixed) {
      EXPECT_EQ(Get32(header, 24), 22050u);
    }
  }
  // Not a wave: short, another signature, a format chunk under 16 bytes.
  std::string shortHeader = Wave(44100).substr(0, 31);
  EXPECT_EQ(launcher::FixWavHeader(shortHeader), launcher::WavFix::NotWave);
  std::string avi = Wave(44100).substr(0, 32);
  std::memcpy(&avi[8], "AVI ", 4);
  EXPECT_EQ(launcher::FixWavHeader(avi), launcher::WavFix::NotWave);
  std::string small = Wave(44100, 10, 14).substr(0, 32);
  EXPECT_EQ(launcher::FixWavHeader(small), launcher::WavFix::NotWave);
}

class BadSounds : public RootTest {};

TEST_F(BadSounds, RepairedInPlaceSkippedWhenMissingRefusedOrDamaged) {
  MakeDir("sounds/pkp");
  MakeDir("scenery");
  const std::string w44 = Wave(44100), w22 = Wave(22050), w0 = Wave(0);
  Write("sounds/pkp/Gwizd.wav", w44);
  Write("sounds/ok.wav", w22);
  Write("sounds/zero.wav", w0);
  Write("sounds/short.wav", "RIFF1234WAVEfmt ");
  Write("scenery/outside.wav", w44);
  Write("inroot.wav", w44);
  fs::create_symlink(root_ / "scenery" / "outside.wav", root_ / "sounds" / "link.wav");
  // Eleven entries count: one repaired; two unchanged, the repeat and ok.wav; eight skipped,
  // namely the zero rate, the short file, the missing one, two paths climbing out with "..", an
  // absolute path, the link whose target lies elsewhere and the empty name. The last line's
  // keyword starts with a small letter and is not counted at all. A name ends at the comma, and
  // quotes around it are dropped.
  const std::string log =
      "header\r\n"
      "Bad sound: pkp\\gwizd.wav, 44100 \"second item\"\r\n"
      "Bad sound: pkp\\gwizd.wav\r\n"  // a repeat finds it repaired
      "Bad sound: \"ok.wav\"\r\n"
      "Bad sound: zero.wav\r\n"
      "Bad sound: short.wav\r\n"
      "Bad sound: missing.wav\r\n"
      "Bad sound: ..\\scenery\\outside.wav\r\n"
      "Bad sound: pkp\\..\\..\\inroot.wav\r\n"
      "Bad sound: " + (root_ / "inroot.wav").string() + "\r\n"
      "Bad sound: link.wav\r\n"
      "Bad sound:\r\n"
      "bad sound: ok.wav\r\n";
  const launcher::SoundFixReport report = launcher::FixBadSounds(log);
  EXPECT_EQ(report.fixed, 1);
  EXPECT_EQ(report.unchanged, 2);
  EXPECT_EQ(report.skipped, 8);
  EXPECT_TRUE(report.errors.empty());
  std::string fixed = Read("sounds/pkp/Gwizd.wav");
  EXPECT_EQ(Get32(fixed, 24), 22050u);
  EXPECT_EQ(Get32(fixed, 28), 44100u);
  // The samples and the rest of the header stay.
  EXPECT_EQ(fixed.substr(0, 24), w44.substr(0, 24));
  EXPECT_EQ(fixed.substr(32), w44.substr(32));
  EXPECT_EQ(Read("sounds/ok.wav"), w22);
  EXPECT_EQ(Read("sounds/zero.wav"), w0);
  EXPECT_EQ(Read("scenery/outside.wav"), w44);
  EXPECT_EQ(Read("inroot.wav"), w44);
  // The file as it was is kept beside it, and named.
  EXPECT_EQ(Read("sounds/pkp/Gwizd.wav.bak"), w44);
  // The report keeps the log's spelling, "gwizd.wav" and not "Gwizd.wav", and names the file once
  // despite the repeated entry.
  EXPECT_EQ(report.files, std::vector<std::string>{"sounds\\pkp\\gwizd.wav"});
  EXPECT_FALSE(Exists("sounds/ok.wav.bak"));
  // A second repair keeps the first original.
  Write("sounds/pkp/Gwizd.wav", Wave(44100, 50));
  EXPECT_EQ(launcher::FixBadSounds("header\r\nBad sound: pkp\\gwizd.wav\r\n").fixed, 1);
  // The second wave has 50 samples against the first one's 100, so an overwritten backup would be
  // noticed.
  EXPECT_EQ(Read("sounds/pkp/Gwizd.wav.bak"), w44);
}

TEST_F(BadSounds, AMissingLogIsToldAndNothingWritten) {
  std::string text, error;
  EXPECT_FALSE(launcher::ReadSimulatorLog(text, error));
  EXPECT_NE(error.find("errors.txt"), std::string::npos);
  MakeDir("errors.txt");  // a folder of that name
  EXPECT_FALSE(launcher::ReadSimulatorLog(text, error));
  fs::remove(root_ / "errors.txt");
  Write("Errors.TXT", "h\r\nMissed file: x\r\n");
  ASSERT_TRUE(launcher::ReadSimulatorLog(text, error)) << error;
  EXPECT_EQ(launcher::MissedFiles(text), std::vector<std::string>{"x"});
}

TEST(DroppedFiles, KindByTheFirstFourCharactersOfTheExtension) {
  // The dot counts among the four characters: ".jpeg" is cut to ".jpe" and ".t3dx" to ".t3d",
  // which match, while ".7zip" becomes ".7zi" and does not equal ".7z". A dot in a folder name
  // starts no extension, with either slash.
  struct Case {
    const char* path;
    launcher::FileKind kind;
  } cases[] = {
      {"/home/u/a.zip", launcher::FileKind::Archive},  {"a.7z", launcher::FileKind::Archive},
      {"A.RaR", launcher::FileKind::Archive},          {"a.7zip", launcher::FileKind::None},
      {"p.jpeg", launcher::FileKind::Picture},         {"p.jpe", launcher::FileKind::Picture},
      {"p.TGA", launcher::FileKind::Picture},          {"p.dds", launcher::FileKind::Picture},
      {"p.tex", launcher::FileKind::Picture},          {"p.bmp", launcher::FileKind::Picture},
      {"p.png", launcher::FileKind::Picture},          {"m.t3d", launcher::FileKind::Model},
      {"m.t3dx", launcher::FileKind::Model},           {"s.v_i", launcher::FileKind::Installer},
      {"t.txt", launcher::FileKind::None},             {"noext", launcher::FileKind::None},
      {"dir.zip/file", launcher::FileKind::None},      {"dir.zip\\file", launcher::FileKind::None},
      {"", launcher::FileKind::None},                  {"x.", launcher::FileKind::None},
  };
  for (const Case& c : cases) EXPECT_EQ(launcher::KindOfFile(c.path), c.kind) << c.path;
}

class RootArchives : public RootTest {
 protected:
  // Packs the files below `folder` (relative names as given) into an archive with the system's 7-Zip.
  bool Pack(const std::string& archive, const std::string& folder, const std::vector<std::string>& names,
            const std::vector<std::string>& extra = {}) {
    const std::string sevenZip = Find7Zip();
    if (sevenZip.empty()) return false;
    std::vector<std::string> args{"a", "-bd", "-y"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Absolute, because the working folder changes below before 7-Zip runs.
    args.push_back((root_ / archive).string());
    for (const std::string& n : names) args.push_back(n);
    // Running inside `folder` makes the entries "scenery/a.scn" and not "src/scenery/a.scn". The
    // folder stays changed until wd goes out of scope, after the program has run.
    testing_support::WorkingDir wd(root_ / folder);
    std::string out;
    args.insert(args.begin(), sevenZip);
    return testing_support::RunAndCapture(args, out);
  }
  std::vector<ArchiveEntry> Entries(const std::string& archive) {
    std::vector<ArchiveEntry> entries;
    std::string error;
    EXPECT_TRUE(ListArchiveEntries(archive, entries, error)) << error;
    return entries;
  }
};

TEST_F(RootArchives, SettingsProgramLinksAndParentsAreRefused) {
  if (Find7Zip().empty()) GTEST_SKIP() << "no 7-Zip";
  MakeDir("src/scenery");
  Write("src/scenery/a.scn", "a");
  Write("src/VARNOLET.INI", "[VARNOLET]");
  Write("src/varnolet", "program");
  fs::create_symlink("/etc/passwd", root_ / "src" / "scenery" / "link");
  ASSERT_TRUE(Pack("good.zip", "src", {"scenery/a.scn"}));
  // The link is left out here, since packing the whole folder would take it along and get the good
  // archive refused.
  ASSERT_TRUE(Pack("good.7z", "src", {"scenery"}, {"-x!scenery/link"}));
  ASSERT_TRUE(Pack("ini.zip", "src", {"scenery/a.scn", "VARNOLET.INI"}));
  ASSERT_TRUE(Pack("prog.7z", "src", {"varnolet"}));
  // -snl stores the link as a link; without it 7-Zip would pack the contents of its target, and
  // there would be no link to refuse.
  ASSERT_TRUE(Pack("link.7z", "src", {"scenery"}, {"-snl"}));
  EXPECT_EQ(launcher::RefusedRootArchive(Entries("good.zip"), "VARNOLET"), "");
  EXPECT_EQ(launcher::RefusedRootArchive(Entries("good.7z"), "VARNOLET"), "");
  EXPECT_NE(launcher::RefusedRootArchive(Entries("ini.zip"), "VARNOLET"), "");
  EXPECT_NE(launcher::RefusedRootArchive(Entries("prog.7z"), "VARNOLET"), "");
  // What is refused depends on the program name passed in: the same archive passes under another
  // name. Above, the entry "varnolet" matched "VARNOLET" regardless of case.
  EXPECT_EQ(launcher::RefusedRootArchive(Entries("prog.7z"), "OTHER"), "");
  EXPECT_NE(launcher::RefusedRootArchive(Entries("link.7z"), "VARNOLET"), "");
  // Entries the listing gives with a parent or an absolute path.
  for (const char* path : {"../x", "a/../../x", "/etc/x", "./VARNOLET.INI", "c:/x"}) {
    ArchiveEntry e;
    e.path = path;
    EXPECT_NE(launcher::RefusedRootArchive({e}, "VARNOLET"), "") << path;
  }
  // A file that is no archive, or none at all, cannot be listed.
  Write("bad.zip", "PK this is no archive");
  std::vector<ArchiveEntry> entries;
  std::string error;
  EXPECT_FALSE(ListArchiveEntries("bad.zip", entries, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ListArchiveEntries("none.zip", entries, error));
}

}  // namespace
