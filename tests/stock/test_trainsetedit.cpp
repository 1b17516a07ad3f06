// The train-set editor's rules: couplings, brakes, names, the driver rule, loads and the grid;
// the vehicle picker's sections, offers, alternatives, names and variants; the replacement table.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrainset.h"
#include "stock/Replacements.h"
#include "stock/Symdynam.h"
#include "stock/Trainsetedit.h"
#include "stock/Trainsets.h"
#include "stock/Vehiclepicker.h"
#include "support/TestSupport.h"

namespace {

using testing_support::WriteFile;

// The scratch folder is also the working folder, so relative names such as "scenery\\t.scn"
// resolve inside it and the tests leave nothing behind in the source tree. Members are destroyed
// in reverse order, which frees the scenery before the folder it was read from goes.
class SetEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStatementParser();
    // Path lookups are cached, and an answer remembered from an earlier test's folder would be
    // wrong in this one.
    plat::RootPath::ClearCache();
  }
  // CurrentScenery is a plain pointer into scenery_, so it is cleared before the fixture's members
  // are destroyed.
  void TearDown() override { CurrentScenery = nullptr; }
  // Writes the text as a scenery file, loads it and returns its first train set. The reference
  // belongs to scenery_: a further call replaces the scenery, and sets and vehicle pointers taken
  // from the earlier one are dead from then on.
  SymTrainSet& Load(const std::string& text) {
    WriteFile(dir_.path() / "scenery" / "t.scn", text);
    scenery_ = std::make_unique<SymScenery>(nullptr, "scenery\\t.scn");
    CurrentScenery = scenery_.get();
    scenery_->Load(true);
    SymList* sets = scenery_->List(symtype::TrainSet);
    EXPECT_TRUE(sets && sets->Count() > 0);
    return *static_cast<SymTrainSet*>(sets->ObjectAt(0));
  }
  // Collects the set's vehicles in file order, disabled ones included, and passes over children of
  // other kinds such as remarks.
  static std::vector<SymNodeDynamic*> Vehicles(SymTrainSet& set) {
    std::vector<SymNodeDynamic*> v;
    for (SymItem* c = set.firstChild; c; c = c->Next())
      if (auto* d = dynamic_cast<SymNodeDynamic*>(c)) v.push_back(d);
    return v;
  }
  testing_support::ScratchDir dir_;
  // Must stay below dir_, since its initializer reads the path of that member.
  testing_support::WorkingDir cwd_{dir_.path()};
  std::unique_ptr<SymScenery> scenery_;
};

TEST(SetEditRules, CouplingsBrakesAndNames) {
  // -1 is shown as 129, that is 128 + 1, while 3 passes through unchanged.
  EXPECT_EQ(setedit::CouplingBitsShown(-1), 129);
  EXPECT_EQ(setedit::CouplingBitsShown(3), 3);
  // Tick i stands for the bit of value 2^i: ticks 0, 1, 2 and 6 give 1 + 2 + 4 + 64 = 71. An empty
  // list sets no bit.
  EXPECT_EQ(setedit::CouplingFromTicks({true, true, true, false, false, false, true, false}), 71);
  EXPECT_EQ(setedit::CouplingFromTicks({}), 0);

  const std::vector<std::string> items = {"- brak", "G towarowa", "P pasażerska", "R pospieszna", "M", "N",
                                          "Q",      "0"};
  // The result is "B" plus the first letter of the chosen item, so item 1, "G towarowa", gives
  // "BG". Item 0 clears a brake text but leaves one that is no brake, like "x12". Item -1 means no
  // choice and changes nothing; the loop passes "" for it so as not to index items with -1.
  struct Brake {
    int item;
    std::string text, after;
  } brakes[] = {{1, "", "BG"}, {2, "BG", "BP"}, {0, "BG", ""}, {0, "x12", "x12"}, {-1, "BR", "BR"}};
  for (const Brake& b : brakes)
    EXPECT_EQ(setedit::BrakeTextAfterChoice(b.item, b.item >= 0 ? items[b.item] : "", b.text), b.after)
        << b.item << " " << b.text;
  // The way back from text to item goes by the letter after "B". An unknown letter, another text
  // or a bare "B" falls back to item 0.
  EXPECT_EQ(setedit::BrakeItemOf("BG", items), 1);
  EXPECT_EQ(setedit::BrakeItemOf("BZ", items), 0);
  EXPECT_EQ(setedit::BrakeItemOf("x", items), 0);
  EXPECT_EQ(setedit::BrakeItemOf("B", items), 0);

  // The closing dash of a name follows the occupancy: both driver kinds remove it, Passenger and
  // Connected add it, even to an empty name. The Conductor and Nobody rows show a dash that is
  // already there being kept.
  struct Name {
    std::string name;
    int occupancy;
    std::string after;
  } names[] = {{"EN57-01-", setedit::HeadDriver, "EN57-01"},
               {"EN57-01", setedit::Passenger, "EN57-01-"},
               {"EN57-01-", setedit::Conductor, "EN57-01-"},
               {"a-", setedit::Nobody, "a-"},
               {"x-", setedit::RearDriver, "x"},
               {"", setedit::Connected, "-"}};
  for (const Name& n : names) EXPECT_EQ(setedit::NameForOccupancy(n.name, n.occupancy), n.after) << n.name;
}

TEST(SetEditRules, LoadsAndGridValues) {
  // The whole text must be an integer that fits int16_t, otherwise the count is 0: "1.5" is not
  // cut to 1, and 70000, being above 32767, is not wrapped.
  struct Count {
    std::string text;
    int16_t n;
  } counts[] = {{"12", 12}, {"1.5", 0}, {"abc", 0}, {"", 0}, {"70000", 0}, {"-3", -3}};
  for (const Count& c : counts) EXPECT_EQ(setedit::LoadCountOf(c.text), c.n) << c.text;
  // Kilograms for one unit of load. Tonnes give 1000; for pieces the load word decides, and a word
  // without a mass of its own, like "beer", counts as 1000. "Pieces" and "pieces" are the same
  // unit.
  struct Mass {
    std::string q, type;
    double kg;
  } masses[] = {{"t", "Coal", 1000},     {"pieces", "Passengers", 80},   {"Pieces", "luggage", 100},
                {"pieces", "cars", 800}, {"pieces", "Containers", 8000}, {"pieces", "transformers", 50000},
                {"pieces", "beer", 1000}};
  for (const Mass& m : masses) EXPECT_EQ(setedit::LoadUnitMass(m.q, m.type), m.kg) << m.q << " " << m.type;
}

// The panel shows occupancies and known load words in Polish; the vehicle line keeps its words.
TEST(SetEditRules, OccupanciesAndLoadsShowPolishCaptions) {
  EXPECT_EQ(setedit::OccupancyCaption(setedit::Nobody), "bez obsady");
  EXPECT_EQ(setedit::OccupancyCaption(setedit::Connected), "połączony"_cp);
  // 0 and 7 lie just outside the range Nobody to Connected and must give an empty caption rather
  // than read past a table.
  EXPECT_EQ(setedit::OccupancyCaption(0), "");
  EXPECT_EQ(setedit::OccupancyCaption(7), "");
  for (int o = setedit::Nobody; o <= setedit::Connected; ++o)
    EXPECT_EQ(setedit::OccupancyCaption(o).find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  struct Load {
    std::string_view word, caption;
  } loads[] = {{"Passengers", "pasażerowie"_cp}, {"passengers", "pasażerowie"_cp}, {"Coal", "węgiel"_cp},
               {"Stones", "kamienie"}, {"beer", "beer"}};
  // Checks the way to the caption and back. "Passengers" and "passengers" share one caption, so
  // the way back can yield just one spelling, and the comparison ignores case. A word without a
  // caption, "beer", passes unchanged in both directions.
  for (const Load& l : loads) {
    EXPECT_EQ(setedit::LoadTypeCaption(std::string(l.word)), l.caption) << l.word;
    EXPECT_EQ(plat::LowerCase1250(setedit::LoadTypeWord(std::string(l.caption))), plat::LowerCase1250(std::string(l.word)))
        << l.word;
  }
  // A caption typed with a capital is still recognised, and the word comes back in its fixed
  // spelling.
  EXPECT_EQ(setedit::LoadTypeWord(std::string("Pasażerowie"_cp)), "Passengers");
}

// A and B both claim the head driver, with the disabled D between them, so the rule has to look
// past D to find the neighbour whose coupling it changes.
TEST_F(SetEditTest, DriverRuleKeepsOneHeadDriverAndRestoresTheFirst) {
  SymTrainSet& set = Load(
      "trainset osobowy t1 20 40\r\n"
      "node -1 0 A dynamic pkp\\et41 x et41 0 headdriver 3 0 enddynamic\r\n"
      "//node -1 0 D dynamic pkp\\et41 x et41 0 headdriver 3 0 enddynamic\r\n"
      "node -1 0 B dynamic pkp\\et41 y et41 0 headdriver 3 0 enddynamic\r\n"
      "node -1 0 C dynamic pkp\\b y b 0 nobody -1 0 enddynamic\r\n"
      "endtrainset\r\n");
  auto v = Vehicles(set);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FALSE(v[1]->IsActive());
  setedit::ApplyDriverRule(set);
  EXPECT_EQ(v[0]->occupancy, setedit::HeadDriver);
  // The coupling 3 gains the bit of value 4: 3 + 4 = 7.
  EXPECT_EQ(v[0]->coupling.number, 7);              // the counted vehicle before the second driver
  EXPECT_EQ(v[1]->occupancy, setedit::HeadDriver);  // disabled: not counted
  EXPECT_EQ(v[2]->occupancy, setedit::Nobody);
  // PreviousVehicle does not skip disabled vehicles, unlike the driver rule: before B it finds D,
  // not A.
  EXPECT_EQ(setedit::PreviousVehicle(set, v[2]), v[1]);
  EXPECT_EQ(setedit::PreviousVehicle(set, v[0]), nullptr);

  // The only driver switched off: the first vehicle that lost its driver gets it back.
  v[0]->SetActive(false);
  // This relies on the first call, which took the driver from B. With A now disabled, no counted
  // driver is left, so B is given its driver again.
  setedit::ApplyDriverRule(set);
  EXPECT_EQ(v[2]->occupancy, setedit::HeadDriver);
}

TEST_F(SetEditTest, GridTotalsAndValues) {
  SymTrainSet& set = Load(
      "trainset osobowy t1 20 40.5\r\n"
      "node -1 0 A dynamic pkp\\et41 x et41 0 headdriver 3 0 enddynamic\r\n"
      "node -1 0 B dynamic pkp\\b y b 0 nobody 3 20 Passengers enddynamic\r\n"
      "//node -1 0 C dynamic pkp\\b y b 0 nobody 3 0 enddynamic\r\n"
      "endtrainset\r\n");
  // The physics are filled in by hand and handed over through the lookup below; no such files are
  // written. car.param.Vmax is left unset, and the total is still the 125 of the locomotive.
  SymChkFile loco(nullptr, "x.fiz", true), car(nullptr, "y.fiz", true);
  loco.dimensions.L = 20.5;
  loco.param.M = 80000;
  loco.param.Vmax = 125;
  car.dimensions.L = 24;
  car.param.M = 40000;
  car.load.LoadQ = "pieces";
  const std::vector<std::string> info = {
      "1=Pochodzenie", "2=Tor",      "3=Prędkość",     "4=Liczba pojazdów",
      "5=Długość [m]", "6=Masa [t]", "7=Vmax [km/h] ", "8=Masa hamująca [t]"};
  // The caller supplies the physics of each vehicle, and a null result means that none are known.
  // C is disabled and does not count.
  auto totals = setedit::TotalsOf(
      set, [&](SymNodeDynamic& v) -> const SymChkFile* { return v.Name() == "A" ? &loco : &car; });
  EXPECT_EQ(totals.count, 2);
  const auto values = setedit::InfoGridValues(info, set, totals);
  // One cell for each caption, in the same order. Length is 20.5 + 24 = 44.5. Mass is 80000 +
  // 40000 + 20 passengers of 80 kg = 121600 kg, shown as 121.6 t. Cells without a value stay
  // empty.
  const std::vector<std::string> expected = {"", "t1", "40.5", "2", "44.5", "121.6", "125", ""};
  EXPECT_EQ(values, expected);

  // Without a maximum speed below 1000 the cell stays empty; without physics only the count.
  totals = setedit::TotalsOf(set, [](SymNodeDynamic&) -> const SymChkFile* { return nullptr; });
  EXPECT_EQ(setedit::InfoGridValues(info, set, totals)[6], "");
  // An unknown length is shown as 0, whereas an unknown speed leaves its cell empty.
  EXPECT_EQ(setedit::InfoGridValues(info, set, totals)[4], "0");
}

TEST_F(SetEditTest, DisabledVehiclesSurviveStoreAndClipboard) {
  // Of the three commented lines, the one holding a dynamic node becomes a disabled vehicle. The
  // plain remark and the commented model node do not, which is why two vehicles are expected.
  const std::string text =
      "trainset osobowy t1 20 40\r\n"
      "node -1 0 A dynamic pkp\\et41 x et41 0 headdriver 3 0 enddynamic\r\n"
      "//node -1 0 B dynamic pkp\\gone y gone 0 nobody 3 0 enddynamic\r\n"
      "// a remark stays a remark\r\n"
      "//node -1 0 Z model 1 2 3 0 x.t3d none\r\n"
      "endtrainset\r\n";
  // Written before the load, because loading checks whether the files of a vehicle exist. Nothing
  // is created for "gone", the disabled vehicle.
  for (const char* file : {"et41.fiz", "et41.mmd", "x.tga"})
    WriteFile(dir_.path() / "dynamic" / "pkp" / "et41" / file, "x");
  SymTrainSet& set = Load(text);
  auto v = Vehicles(set);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_FALSE(v[1]->IsActive());
  EXPECT_EQ(v[1]->Name(), "B");
  // A disabled vehicle names no missing file.
  EXPECT_EQ(scenery_->vehiclesFound, 1);
  SymList* missing = scenery_->List(symtype::File);
  for (int i = 0; missing && i < missing->Count(); ++i)
    EXPECT_EQ(missing->TextAt(i).find("GONE"), std::string::npos);
  // The set writes back its bytes.
  SymStringStream out;
  set.WriteTo(out);
  EXPECT_NE(out.text.find("//node -1 0 B dynamic pkp\\gone y gone 0 nobody 3 0 enddynamic"),
            std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find("// a remark stays a remark"), std::string::npos);

  // Store and clipboard texts read back with the disabled vehicle kept.
  const auto lines = StoredVehicleLines(set);
  ASSERT_EQ(lines.size(), 2u);
  // From here on set and v are dead, since Load replaces the scenery that owned them. The lines
  // are copies and stay usable.
  SymTrainSet& stored = Load(StoredSetListText("TRAINSET0", lines));
  ASSERT_EQ(Vehicles(stored).size(), 2u);
  EXPECT_FALSE(Vehicles(stored)[1]->IsActive());
  // Storing what was read from the store must give the same lines, or a set would change with each
  // round.
  EXPECT_EQ(StoredVehicleLines(stored), lines);
  // The clipboard text is complete before Load runs, so it does not matter that Load then destroys
  // the set it was made from.
  SymTrainSet& pasted = Load(TrainSetClipboardText(stored));
  ASSERT_EQ(Vehicles(pasted).size(), 2u);
  EXPECT_FALSE(Vehicles(pasted)[1]->IsActive());
  // A vehicle switched off in the editor writes as a commented line.
  Vehicles(pasted)[0]->SetActive(false);
  SymStringStream again;
  pasted.WriteTo(again);
  EXPECT_NE(again.text.find("//node -1 0 A dynamic"), std::string::npos) << again.text;
}

TEST(PickerRules, SectionsOffersAlternativesNames) {
  // A capital letter takes two asterisks and a small one takes one, so the sections of 'A' and 'a'
  // differ by more than case.
  EXPECT_EQ(picker::TypeSection('A'), "A**");
  EXPECT_EQ(picker::TypeSection('a'), "a*");
  EXPECT_EQ(picker::TypeSection('Z'), "Z**");
  EXPECT_TRUE(picker::IsPoweredType('e'));
  EXPECT_FALSE(picker::IsPoweredType('E'));
  EXPECT_FALSE(picker::IsPoweredType('B'));

  const std::vector<picker::Entry> entries = {{"pkp\\b\\NONE", "b1,B1=b2,B2"},
                                              {"pkp\\b\\green.tga", "b1,B1"},
                                              {"pkp\\b\\gone.tga", "b1,B1"},
                                              {"pkp\\b\\plain\\NONE", "nocomma"}};
  // A NONE entry gives one offer for each alternative between "=" signs, named "*" plus the text
  // before the comma. A texture entry gives its bare file name, provided the file exists under
  // "dynamic\\". That makes 2 + 1 + 0 + 1 = 4 offers here.
  const auto offers =
      picker::TextureOffers(entries, [](const std::string& p) { return p == "dynamic\\pkp\\b\\green.tga"; });
  ASSERT_EQ(offers.size(), 4u);
  EXPECT_EQ(offers[0].text, "*b1");
  EXPECT_EQ(offers[1].text, "*b2");
  // The index leads back to the source entry, so both alternatives of the first entry carry 0.
  EXPECT_EQ(offers[1].entry, 0);
  EXPECT_EQ(offers[2].text, "green.tga");
  EXPECT_EQ(offers[2].entry, 1);
  EXPECT_EQ(offers[3].text, "*nocomma");

  std::string value = " et41,ET41 // the first one ";
  // Returns the trimmed comment and also shortens its argument to the trimmed text before the
  // "//".
  EXPECT_EQ(picker::SplitComment(value), "the first one");
  EXPECT_EQ(value, "et41,ET41");
  std::string plain = "x,y";
  EXPECT_EQ(picker::SplitComment(plain), "");
  EXPECT_EQ(plain, "x,y");

  // With NONE the alternative is found by the offer's name, and an unknown name gives "". With a
  // real texture the last argument is compared with the second field instead, and when nothing
  // matches, the value's one alternative is used.
  EXPECT_EQ(picker::ChosenAlternative("b1,B1=b2,B2", "NONE", "*b2", "B"), "b2,B2");
  EXPECT_EQ(picker::ChosenAlternative("b1,B1=b2,B2", "NONE", "*b9", "B"), "");
  EXPECT_EQ(picker::ChosenAlternative("et41,ET41=et41a,ET41A", "red.tga", "red.tga", "ET41A"), "et41a,ET41A");
  EXPECT_EQ(picker::ChosenAlternative("et41,ET41", "red.tga", "red.tga", "XX"), "et41,ET41");

  // The name comes from the last field of the value. Without a dash it gets "-01", a double dash
  // shrinks to one, and a name that already has a number, "EN57-1", stays as it is.
  struct Powered {
    std::string value, name;
  } powered[] = {{"et41,ET41,ET41", "ET41-01"},
                 {"et41,ET41,ET41--001", "ET41-001"},
                 {"en57,EN57-1", "EN57-1"},
                 {"solo", "solo-01"}};
  for (const Powered& p : powered) EXPECT_EQ(picker::PoweredVehicleName(p.value), p.name) << p.value;
  // The model is the text before the comma; without a comma there is none.
  EXPECT_EQ(picker::ModelOfValue("solo"), "");
  EXPECT_EQ(picker::ModelOfValue("et41,ET41"), "et41");
}

TEST(PickerRules, VariantsPreferNormalThenDumbThenWreck) {
  // Stands in for the disk. The comparison is exact, so these cases also fix that the suffixes are
  // looked up in small letters, although the model gets them in capitals.
  auto with = [](std::set<std::string> files) {
    return [files](const std::string& p) { return files.count(p) > 0; };
  };
  const std::string base = "dynamic\\pkp\\et41\\et41";
  auto v = picker::FindVariants(base, "et41", "fiz", with({base + ".fiz", base + "dumb.fiz"}));
  EXPECT_TRUE(v.normal && v.dumb && !v.wreck);
  EXPECT_EQ(v.model, "et41");
  v = picker::FindVariants(base, "et41", "fiz", with({base + "dumb.fiz"}));
  EXPECT_EQ(v.model, "et41DUMB");
  // The spelling with an underscore counts as dumb too and keeps its underscore in the model. The
  // wreck is reported but does not win over it.
  v = picker::FindVariants(base, "et41", "fiz", with({base + "_dumb.fiz", base + "wrak.fiz"}));
  EXPECT_EQ(v.model, "et41_DUMB");
  EXPECT_TRUE(v.wreck);
  v = picker::FindVariants(base, "et41", "fiz", with({base + "wrak.fiz"}));
  EXPECT_EQ(v.model, "et41WRAK");
  v = picker::FindVariants(base, "et41", "fiz", with({}));
  EXPECT_EQ(v.model, "");
}

TEST_F(SetEditTest, TextureChoicesAndDamagedIndexes) {
  std::string big =
      "[MODELS]\r\nPKP\\ET41\\ET41=e,ET41\r\nPKP\\B\\B=B,B1,B2,B1\r\nPKP\\X=nocomma\r\n"
      "[ET41]\r\npkp\\et41\\red.tga=et41,ET41\r\npkp\\et41\\blue.tga=et41,ET41\r\n"
      "[B1]\r\npkp\\b\\green.tga=b,B1\r\n[B2]\r\npkp\\b\\grey.tga=b,B2\r\n[HUGE]\r\n";
  // Makes the section large enough to show that reading a long one works and that the limits below
  // cut it.
  for (int i = 0; i < 30000; ++i) big += "k" + std::to_string(i) + "=v\r\n";
  WriteFile(dir_.path() / "dynamic" / "textures.ini", big);
  plat::IniFile index(dir_.path() / "dynamic" / "textures.ini");
  // The value in [MODELS] names the sections to search after its first field. Those holding the
  // current texture give their whole contents, so RED.TGA, matched regardless of case, brings
  // blue.tga along.
  auto choices = picker::TextureChoicesFor(index, "PKP\\ET41", "ET41", "RED.TGA");
  EXPECT_EQ(choices.size(), 2u);
  choices = picker::TextureChoicesFor(index, "PKP\\B", "B", "green.tga");
  // B1 is listed twice in the model's line but read once, and B2 is left out because green.tga is
  // not in it.
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_EQ(choices[0], "pkp\\b\\green.tga=b,B1");
  // The line "nocomma" names no section, so there is nothing to choose from.
  EXPECT_TRUE(picker::TextureChoicesFor(index, "PKP", "X", "NONE").empty());
  EXPECT_TRUE(picker::TextureChoicesFor(index, "NO", "SUCH", "x").empty());  // "-," + model: no section
  EXPECT_EQ(picker::SectionEntries(index, "HUGE", 100).size(), 100u);
  const auto offers = picker::TextureOffers(
      picker::SectionEntries(index, "HUGE"), [](const std::string&) { return true; }, 500);
  EXPECT_EQ(offers.size(), 500u);
}

TEST_F(SetEditTest, ReplacementTableCleaning) {
  WriteFile(dir_.path() / "VARNOLET.INI",
            "[DYNAMIC]\r\nA\\A=B\\B\r\nB\\B=C\\C\r\nSELF\\X=self\\x\r\nY\\Y=y\\y\r\n"
            "[OTHER]\r\nk=v\r\n");
  plat::IniFile ini(dir_.path() / "VARNOLET.INI");
  // The callback tells whether a target may be used; here it stands in for a check of files.
  ASSERT_TRUE(replace::CleanTable(ini, [](const std::string& t) { return t != "Y\\Y"; }));
  // A\A led to B\B, which itself leads to C\C, so the chain is shortened to its end and one lookup
  // is enough.
  EXPECT_EQ(ini.ReadString("DYNAMIC", "A\\A", ""), "C\\C");
  EXPECT_EQ(ini.ReadString("DYNAMIC", "B\\B", ""), "C\\C");
  EXPECT_FALSE(ini.ValueExists("DYNAMIC", "SELF\\X"));
  EXPECT_FALSE(ini.ValueExists("DYNAMIC", "Y\\Y"));  // mapped to itself but for case
  EXPECT_EQ(ini.ReadString("OTHER", "k", ""), "v");

  // A cycle ends: the first line mapped back is dropped.
  WriteFile(dir_.path() / "c.ini", "[DYNAMIC]\r\nB=A\r\nA=B\r\n");
  plat::IniFile cycle(dir_.path() / "c.ini");
  ASSERT_TRUE(replace::CleanTable(cycle, [](const std::string&) { return true; }));
  EXPECT_FALSE(cycle.ValueExists("DYNAMIC", "A"));
  // With A=B gone, A is an end of its own and B=A can stay.
  EXPECT_EQ(cycle.ReadString("DYNAMIC", "B", ""), "A");

  // A longer cycle and thousands of lines end as well.
  std::string many = "[DYNAMIC]\r\nP=Q\r\nQ=R\r\nR=P\r\n";
  for (int i = 0; i < 3000; ++i) many += "M" + std::to_string(i) + "=T" + std::to_string(i) + "\r\n";
  WriteFile(dir_.path() / "m.ini", many);
  plat::IniFile big(dir_.path() / "m.ini");
  ASSERT_TRUE(replace::CleanTable(big, [](const std::string&) { return true; }));
  EXPECT_EQ(big.ReadString("DYNAMIC", "M2999", ""), "T2999");
  int left = 0;
  // At least one line must go to break the circle P, Q, R; which one is left open.
  for (const char* k : {"P", "Q", "R"}) left += big.ValueExists("DYNAMIC", k);
  EXPECT_LT(left, 3);

  // Targets need both files.
  WriteFile(dir_.path() / "dynamic" / "pkp" / "et41" / "et41.fiz", "x");
  // The .mmd file is still missing here, so the physics file alone is not enough.
  EXPECT_FALSE(replace::ValidTarget("pkp\\et41\\et41", "fiz"));
  WriteFile(dir_.path() / "dynamic" / "pkp" / "et41" / "et41.mmd", "x");
  // The previous check looked for the .mmd before it existed, and a remembered miss would hide the
  // new file.
  plat::RootPath::ClearCache();
  EXPECT_TRUE(replace::ValidTarget("pkp\\et41\\et41", "fiz"));

  SymList list;
  replace::ReadTable(big, list);
  // The key in the file is "M10": the lookup in the list ignores case.
  EXPECT_EQ(list.ValueOf("m10"), "T10");
}

TEST(ReplacementRules, MissingVehiclesOfAScenery) {
  // A name counts when it lies under "dynamic\\" and ends in the given extension, which leaves out
  // the .CHK, the texture and "x.fiz". Folder prefix and extension are removed and the rest is put
  // in capitals.
  const auto names = replace::MissingVehicles(
      {"dynamic\\pkp\\et41\\et41.fiz", "DYNAMIC\\PKP\\B\\B.CHK", "dynamic\\pkp\\b\\skin.tga", "x.fiz"},
      "fiz");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "PKP\\ET41\\ET41");
}

}  // namespace
