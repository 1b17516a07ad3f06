// The scenery manifests and the differential package without the window: which files a loaded
// scenery's set holds, the INI and CSV texts and names, a manifest written anew, the 7-Zip list
// that names only files inside the root, a package made by the real 7-Zip against a base
// archive made here, and the sample's package with the models of its includes that take
// parameters.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/LauncherTest.h"
#include "launcher/Manifest.h"
#include "platform/Cp1250Literal.h"
#include "platform/Process.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"

namespace fs = std::filesystem;

namespace {

class ManifestScenery : public RootTest {
 protected:
  void SetUp() override { InstallStatementParser(); }
  void TearDown() override {
    if (scenery_) scenery_->Clear();
    scenery_.reset();
    CurrentScenery = nullptr;
  }
  SymScenery& Load(const std::string& name, const std::string& text) {
    MakeDir("scenery");
    Write(name, text);
    std::string stored = name;
    for (char& c : stored)
      if (c == '/') c = '\\';
    if (scenery_) scenery_->Clear();
    scenery_ = std::make_unique<SymScenery>(nullptr, stored);
    CurrentScenery = scenery_.get();
    scenery_->Load(true);
    return *scenery_;
  }
  // A track naming one texture (under "textures\"), a sound node naming one sound (under "sounds\").
  static std::string Track(const std::string& name, const std::string& texture) {
    return "node -1 0 " + name + " track normal 100 1.435 0.25 20 25 0 flat vis " + texture +
           " 4 none 1 0.2 1.5 0 0 0 0 0 0 0 0 0 0 5 0 0 0 0 endtrack\r\n";
  }
  static std::string Sound(const std::string& name, const std::string& file) {
    return "node 200 0 " + name + " sound 0 0 0 " + file + " endsound\r\n";
  }
  static std::string Vehicle() {
    return "node -1 0 EN57-1001s dynamic PKP\\EN57 en57-001s 6bs 0 headdriver 119 0 enddynamic\r\n";
  }
  std::unique_ptr<SymScenery> scenery_;
};

// The CSV lines without their information texts.
std::vector<std::string> CsvNames(const std::string& csv) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < csv.size()) {
    size_t end = csv.find("\r\n", at);
    const std::string line = csv.substr(at, end == std::string::npos ? std::string::npos : end - at);
    names.push_back(line.substr(0, line.find(',')));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return names;
}

TEST_F(ManifestScenery, TheSetTheNamesAndTheTexts) {
  MakeDir("sounds/domy");
  MakeDir("textures/domy");
  Write("sounds/domy/dzwon.wav", "RIFF");
  Write("textures/domy/cegla.bmp", "abc");
  SymScenery& s = Load("scenery/abc.scn", Track("t", "domy/cegla.bmp") + Sound("d", "domy/dzwon.wav") +
                                              Vehicle() + Sound("b", "brak.wav"));
  EXPECT_EQ(launcher::ManifestBase(s), "abc.");

  const launcher::ManifestOutcome ini = launcher::WriteIniManifest(s);
  const launcher::ManifestOutcome csv = launcher::WriteCsvManifest(s);
  const launcher::ManifestOutcome txt = launcher::WritePackList(s);
  ASSERT_TRUE(ini.Ok()) << ini.error;
  ASSERT_TRUE(csv.Ok()) << csv.error;
  ASSERT_TRUE(txt.Ok()) << txt.error;
  EXPECT_TRUE(Exists("abc.ini"));
  EXPECT_TRUE(Exists("abc.csv"));
  EXPECT_TRUE(Exists("abc.txt"));

  const std::string csvText = Read("abc.csv");
  EXPECT_EQ(csvText.rfind("SCENERY:scenery/abc.scn,", 0), 0u) << csvText;
  EXPECT_TRUE(csvText.ends_with("\r\n//files=" + std::to_string(csv.files))) << csvText;
  // The vehicle's skin is left out; the missing sound is described by "*"; names use '/'.
  EXPECT_EQ(csvText.find("dynamic"), std::string::npos) << csvText;
  EXPECT_EQ(csvText.find('\\'), std::string::npos) << csvText;
  EXPECT_NE(csvText.find("sounds/brak.wav,*\r\n"), std::string::npos) << csvText;
  EXPECT_NE(csvText.find("textures/domy/cegla.bmp,3,352441C2,"), std::string::npos) << csvText;
  EXPECT_EQ(csv.files, 4);

  // The INI holds the same files, keyed with '\', each under the file that refers to it.
  plat::IniFile iniFile(root_ / "abc.ini");
  EXPECT_EQ(iniFile.ReadString("SCENERY", "files", ""), "4");
  EXPECT_NE(iniFile.ReadString("SCENERY", "scenery/abc.scn", ""), "");
  std::vector<std::string> keys;
  // Files named from the scenery's own statements have the owner "Scenery": the same section.
  for (const std::string& section : iniFile.ReadSections())
    for (const std::string& key : iniFile.ReadSection(section))
      if (key != "files" && key != "scenery/abc.scn") keys.push_back(key);
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "textures\\domy\\cegla.bmp"), keys.end());
  for (const std::string& key : keys) EXPECT_EQ(key.find('/'), std::string::npos) << key;

  // The 7-Zip list: the main file and the files on disk, by their names there.
  EXPECT_EQ(Read("abc.txt"), "scenery/abc.scn\r\ntextures/domy/cegla.bmp\r\nsounds/domy/dzwon.wav\r\n");
}

// A file that is there but cannot be read is described by "*" as a missing one is, and the
// manifests say which files those were and why; a missing file is not among them.
TEST_F(ManifestScenery, FilesThatCannotBeReadAreNamed) {
  MakeDir("textures/folder.bmp");
  Write("textures/ok.bmp", "abc");
  Write("textures/big.bmp", "");
  fs::resize_file(root_ / "textures/big.bmp", (uintmax_t(1) << 31) + 10);  // sparse: no disk used
  SymScenery& s = Load("scenery/abc.scn", Track("a", "folder.bmp") + Track("b", "big.bmp") +
                                              Track("c", "ok.bmp") + Track("d", "brak.bmp"));
  const launcher::ManifestOutcome ini = launcher::WriteIniManifest(s);
  const launcher::ManifestOutcome csv = launcher::WriteCsvManifest(s);
  ASSERT_TRUE(ini.Ok()) << ini.error;
  ASSERT_TRUE(csv.Ok()) << csv.error;
  for (const launcher::ManifestOutcome* done : {&ini, &csv}) {
    SCOPED_TRACE(done->fileName);
    std::vector<std::string> told = done->unreadable;
    std::sort(told.begin(), told.end());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], "textures\\big.bmp: plik większy niż 2 GiB"_cp);
    EXPECT_EQ(told[1], "textures\\folder.bmp: to nie jest zwykły plik"_cp);
  }
  const std::string text = Read("abc.csv");
  for (const char* name : {"textures/folder.bmp,*\r\n", "textures/big.bmp,*\r\n", "textures/brak.bmp,*\r\n"})
    EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
  EXPECT_NE(text.find("textures/ok.bmp,3,"), std::string::npos) << text;
}

TEST_F(ManifestScenery, OnlyVehicleFilesLeaveTheMainFileAlone) {
  MakeDir("dynamic/pkp/en57");
  Write("dynamic/pkp/en57/en57-001s.bmp", "x");
  SymScenery& s = Load("scenery/abc.scn", Vehicle());
  ASSERT_TRUE(launcher::WriteIniManifest(s).Ok());
  ASSERT_TRUE(launcher::WriteCsvManifest(s).Ok());
  EXPECT_EQ(plat::IniFile(root_ / "abc.ini").ReadString("SCENERY", "files", ""), "1");
  const std::string csv = Read("abc.csv");
  EXPECT_TRUE(csv.ends_with("\r\n//files=1")) << csv;
  EXPECT_EQ(CsvNames(csv), (std::vector<std::string>{"SCENERY:scenery/abc.scn", "//files=1"}));
}

TEST_F(ManifestScenery, ASecondIniRunKeepsNoKeysOfFilesNoLongerNamed) {
  MakeDir("textures");
  Write("textures/a.bmp", "a");
  Write("textures/b.bmp", "b");
  Write("abc.ini", "[SCENERY]\r\nscenery\\stara.scn=1,00000000,2001-01-01 00:00:00\r\n");
  asker_.Push(plat::AskAnswer::Yes);
  asker_.Push(plat::AskAnswer::Yes);
  ASSERT_TRUE(launcher::WriteIniManifest(Load("scenery/abc.scn", Track("a", "a.bmp") + Track("b", "b.bmp"))).Ok());
  const std::string first = Read("abc.ini");
  EXPECT_NE(first.find("textures\\b.bmp="), std::string::npos) << first;
  ASSERT_TRUE(launcher::WriteIniManifest(Load("scenery/abc.scn", Track("a", "a.bmp"))).Ok());
  const std::string second = Read("abc.ini");
  EXPECT_NE(second.find("textures\\a.bmp="), std::string::npos) << second;
  EXPECT_EQ(second.find("b.bmp"), std::string::npos) << second;
  EXPECT_EQ(second.find("stara"), std::string::npos) << second;
  EXPECT_EQ(plat::IniFile(root_ / "abc.ini").ReadString("SCENERY", "files", ""), "2");
}

// A scenery vk45.scn: its outputs meet the simulator's own VK45.INI and any other root file of
// the name, whatever its case. Nothing is replaced without a question; "no" keeps the file.
TEST_F(ManifestScenery, AnOutputMeetingARootFileAsksFirst) {
  using Writer = launcher::ManifestOutcome (*)(SymScenery&);
  const std::vector<std::pair<std::string, Writer>> rows = {
      {"VK45.INI", launcher::WriteIniManifest},
      {"Vk45.Csv", launcher::WriteCsvManifest},
      {"vk45.TXT", launcher::WritePackList},
  };
  for (const auto& [file, write] : rows) {
    SCOPED_TRACE(file);
    Write(file, "the user's own file");
    SymScenery& s = Load("scenery/vk45.scn", Track("a", "a.bmp"));
    asker_.Push(plat::AskAnswer::No);
    const size_t asked = asker_.Questions().size();
    const launcher::ManifestOutcome declined = write(s);
    ASSERT_EQ(asker_.Questions().size(), asked + 1);
    EXPECT_NE(asker_.Questions().back().text.find(file), std::string::npos) << asker_.Questions().back().text;
    EXPECT_FALSE(declined.Ok());
    EXPECT_NE(declined.error.find(file), std::string::npos) << declined.error;
    EXPECT_EQ(Read(file), "the user's own file");
    asker_.Push(plat::AskAnswer::Yes);
    EXPECT_TRUE(write(s).Ok());
    EXPECT_NE(Read(file), "the user's own file");
    fs::remove(root_ / file);
  }
}

TEST_F(ManifestScenery, NoNameLeavingTheRootReachesThePackList) {
  MakeDir("textures/Las");
  Write("textures/Las/Sosna.bmp", "s");
  Write("textures/d.bmp", "d");
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside.path() / "tajne.bmp", "secret");
  fs::create_symlink(outside.path() / "tajne.bmp", root_ / "textures" / "link.bmp");
  const std::string longName(300, 'x');
  SymScenery& s = Load("scenery/abc.scn",
                       Track("a", "LAS/SOSNA.BMP") +         // another case on disk
                           Track("b", "../../../tajne.bmp") +         // leaves the root
                           Track("c", (outside.path() / "tajne.bmp").string()) +  // absolute
                           Track("d", "las/../d.bmp") +               // stays inside
                           Track("e", "brak.bmp") +                   // missing
                           Track("f", longName + ".bmp") +            // too long for any disk
                           Track("g", "link.bmp") +                   // a link out of the root
                           Track("h", "las/sosna.bmp"));              // the same file again
  const launcher::ManifestOutcome list = launcher::WritePackList(s);
  ASSERT_TRUE(list.Ok()) << list.error;
  EXPECT_EQ(Read("abc.txt"), "scenery/abc.scn\r\ntextures/Las/Sosna.bmp\r\ntextures/d.bmp\r\n");
  EXPECT_EQ(list.files, 3);
  EXPECT_EQ(list.leftOut.size(), 5u);
  // The manifests describe what they cannot find by "*", and still name the long reference.
  int count = 0;
  const std::string csv = launcher::CsvManifestText(s, count);
  EXPECT_NE(csv.find("textures/" + longName + ".bmp,*\r\n"), std::string::npos);
}

TEST(ManifestArguments, TheBaseArchiveIsOneAbsoluteArgument) {
  const std::vector<std::string> args = launcher::DifferentialPackArguments("-x @y.7z", "sub\\abc.txt");
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], "u");
  EXPECT_EQ(args[1], "-u-");
  EXPECT_EQ(args[2], "-up0q0x2z0!paczka.7z");
  EXPECT_TRUE(fs::path(args[4]).is_absolute()) << args[4];
  EXPECT_TRUE(args[4].ends_with("/-x @y.7z")) << args[4];
  EXPECT_EQ(args[5], "@sub/abc.txt");
}

TEST_F(ManifestScenery, SevenZipPacksWhatTheBaseLacksOrHoldsOlder) {
  const std::string sevenZip = plat::Find7ZipExecutable();
  if (sevenZip.empty()) GTEST_SKIP() << "no 7-Zip";
  MakeDir("textures");
  Write("textures/same.bmp", "same");
  Write("textures/older.bmp", "old");
  const auto before = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(root_ / "textures/same.bmp", before);
  fs::last_write_time(root_ / "textures/older.bmp", before);
  MakeDir("download");
  ASSERT_TRUE(plat::RunProgram(sevenZip, {"a", "download/baza.7z", "textures/same.bmp", "textures/older.bmp"},
                               root_.path(), 60000)
                  .Ok());
  Write("textures/older.bmp", "newer");
  Write("textures/new.bmp", "new");
  SymScenery& s = Load("scenery/abc.scn", Track("a", "same.bmp") + Track("b", "older.bmp") +
                                              Track("c", "new.bmp"));
  const launcher::ManifestOutcome list = launcher::WritePackList(s);
  ASSERT_TRUE(list.Ok());
  const std::string baseBefore = Read("download/baza.7z");
  const plat::ProcessResult run = plat::RunProgram(
      sevenZip, launcher::DifferentialPackArguments("download/baza.7z", list.fileName), root_.path(), 60000);
  ASSERT_TRUE(run.Ok()) << run.error;
  EXPECT_EQ(Read("download/baza.7z"), baseBefore);
  MakeDir("out");
  ASSERT_TRUE(plat::RunProgram(sevenZip, {"x", "-y", "-oout", "paczka.7z"}, root_.path(), 60000).Ok());
  std::vector<std::string> packed;
  for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
    if (e.is_regular_file()) packed.push_back(e.path().lexically_relative(root_ / "out").generic_string());
  std::sort(packed.begin(), packed.end());
  EXPECT_EQ(packed, (std::vector<std::string>{"scenery/abc.scn", "textures/new.bmp", "textures/older.bmp"}));
}

}  // namespace

// The models of model nodes, their node textures and the textures their text models name are
// files of the set; a node's "none" and a model that names none add nothing.
TEST_F(ManifestScenery, ModelsAndTheirTexturesAreInTheSet) {
  MakeDir("models/domy");
  MakeDir("textures/domy");
  Write("models/domy/dom.t3d",
        "Parent: none\r\nType: Mesh\r\nName: sciana\r\nMap: domy/cegla.bmp\r\n"
        "Parent: sciana\r\nType: Mesh\r\nName: dach\r\nMap: domy/dachowka.bmp\r\nMap: none\r\n");
  Write("textures/domy/cegla.bmp", "abc");
  Write("textures/domy/dachowka.bmp", "abc");
  Write("models/domy/kiosk.t3d", "Parent: none\r\nName: k\r\nMap: none\r\n");
  // One node in the main file, two in an include.
  MakeDir("scenery/sub");
  Write("scenery/sub/a.inc", "node 1000 0 dom2 model 20 0 10 0 domy/dom.t3d domy/cegla.bmp endmodel\r\n"
                             "node 1000 0 k model 30 0 10 0 domy/kiosk.t3d none endmodel\r\n");
  SymScenery& s = Load("scenery/abc.scn", "node 1000 0 dom1 model 10 0 10 0 domy/dom.t3d none endmodel\r\n"
                                          "include sub/a.inc end\r\n");
  s.ExpandIncludes(0);  // "Wczytaj wszystkie include", which the manifest buttons wait for
  std::vector<std::string> names;
  for (const launcher::ManifestEntry& e : launcher::ManifestFiles(s)) names.push_back(e.file->fileName);
  auto has = [&](const char* name) { return std::count(names.begin(), names.end(), std::string(name)); };
  EXPECT_EQ(has("models\\domy\\dom.t3d"), 1) << ::testing::PrintToString(names);
  EXPECT_EQ(has("models\\domy\\kiosk.t3d"), 1);
  EXPECT_EQ(has("textures\\domy\\cegla.bmp"), 1);
  EXPECT_EQ(has("textures\\domy\\dachowka.bmp"), 1);
  EXPECT_EQ(names.size(), 6u);  // the main file, the include, two models, two textures
  std::vector<std::string> leftOut;
  const std::vector<std::string> pack = launcher::PackListNames(s, &leftOut);
  EXPECT_NE(std::find(pack.begin(), pack.end(), "models/domy/dom.t3d"), pack.end()) << ::testing::PrintToString(pack);
  EXPECT_NE(std::find(pack.begin(), pack.end(), "textures/domy/dachowka.bmp"), pack.end());
  EXPECT_TRUE(leftOut.empty()) << ::testing::PrintToString(leftOut);
}


namespace {

// The sample's przyklad names six models: two in includes without parameters (the station's
// lamp, the signal box) and four in includes that take them (the signals "semafor" and "ss3",
// the catenary's pole and arm). With "Wczytaj wszystkie include", which leaves the includes with
// parameters unread, the set still holds all six, as loaded with their parameters: in both
// manifests, in the 7-Zip list and in the package; none of them is left out.
TEST_F(ManifestScenery, ThePackageOfTheSampleCarriesItsSixModels) {
  fs::copy(testing_support::SourceDir() / "sample", root_.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const std::vector<std::string> models = {"przyklad/semafor.t3d", "przyklad/ss3.t3d", "przyklad/lampa.t3d",
                                           "przyklad/nastawnia.t3d", "tr/slup.t3d", "tra/wysiegnik.t3d"};
  for (const std::string& model : models) {
    MakeDir("models/" + model.substr(0, model.find('/')));
    Write("models/" + model, "Parent: none\r\nType: Mesh\r\nName: m\r\nMap: none\r\n");
  }
  scenery_ = std::make_unique<SymScenery>(nullptr, "scenery\\przyklad.scn");
  CurrentScenery = scenery_.get();
  scenery_->Load(true);
  scenery_->ExpandIncludes(0);  // "Wczytaj wszystkie include"

  auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  int files = 0;
  const std::string csv = launcher::CsvManifestText(*scenery_, files);
  const std::string ini = launcher::IniManifestText(*scenery_, files);
  std::vector<std::string> leftOut;
  const std::vector<std::string> pack = launcher::PackListNames(*scenery_, &leftOut);
  for (const std::string& model : models) {
    std::string backslashed = "models\\" + model;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_EQ(count(csv, "\r\nmodels/" + model + ","), 1u) << model << "\n" << csv;
    EXPECT_EQ(count(ini, "\r\n" + backslashed + "="), 1u) << model;
    EXPECT_EQ(std::count(pack.begin(), pack.end(), "models/" + model), 1) << model;
  }
  for (const std::string& why : leftOut) EXPECT_EQ(why.find("models"), std::string::npos) << why;
  // A model of such an include whose file is missing is named among the references left out.
  fs::rename(root_ / "models/tra/wysiegnik.t3d", root_ / "models/tra/wysiegnik.old");
  leftOut.clear();
  launcher::PackListNames(*scenery_, &leftOut);
  EXPECT_EQ(std::count_if(leftOut.begin(), leftOut.end(),
                          [](const std::string& why) {
                            return why.find("wysiegnik.t3d") != std::string::npos &&
                                   why.find("brak pliku") != std::string::npos;
                          }),
            1)
      << ::testing::PrintToString(leftOut);
  fs::rename(root_ / "models/tra/wysiegnik.old", root_ / "models/tra/wysiegnik.t3d");

  const std::string sevenZip = plat::Find7ZipExecutable();
  if (sevenZip.empty()) GTEST_SKIP() << "no 7-Zip";
  const launcher::ManifestOutcome list = launcher::WritePackList(*scenery_);
  ASSERT_TRUE(list.Ok()) << list.error;
  const plat::ProcessResult run = plat::RunProgram(
      sevenZip, launcher::DifferentialPackArguments("download/przyklad.7z", list.fileName), root_.path(), 60000);
  ASSERT_TRUE(run.Ok()) << run.error;
  MakeDir("out");
  ASSERT_TRUE(plat::RunProgram(sevenZip, {"x", "-y", "-oout", "paczka.7z"}, root_.path(), 60000).Ok());
  for (const std::string& model : models) EXPECT_TRUE(Exists("out/models/" + model)) << model;
}

}  // namespace
