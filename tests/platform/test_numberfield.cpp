// The one reading of a window's number field: whole text, finite, in range, locale-free; every
// refusal names the field and its range.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/Cp1250Literal.h"
#include "platform/Numberfield.h"

namespace {

// What one typed text must give: `value` counts just for rows with `taken` set, and stays 0 and
// unread in the refused ones.
struct Row {
  std::string text;
  bool taken;
  double value = 0;
};

// Reads each text against `field`. A taken text must give exactly the row's value and leave the
// refusal empty; a refused one must give the field's standard sentence, the same for junk as for a
// number out of range.
void Check(const plat::NumberField& field, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    // The text of 1,048,576 sevens would flood a failure's message, so the trace shows 40
    // characters at most.
    SCOPED_TRACE(r.text.size() > 40 ? r.text.substr(0, 40) + "..." : r.text);
    std::string refusal;
    const std::optional<double> v = plat::ReadNumberField(r.text, field, &refusal);
    // ASSERT leaves Check at the first mismatch, so `*v` below is reached just when there is a
    // value.
    ASSERT_EQ(v.has_value(), r.taken) << refusal;
    if (r.taken) {
      EXPECT_EQ(*v, r.value);
      EXPECT_TRUE(refusal.empty());
    } else {
      EXPECT_NE(refusal.find("Pole \"" + std::string(field.name) + "\""), std::string::npos) << refusal;
      EXPECT_EQ(refusal, plat::NumberFieldRefusal(field));
    }
  }
}

}  // namespace

// The values an exerciser types into every field, against a field without negatives.
TEST(NumberField, JunkIsRefusedAndGoodTextsRead) {
  // With a lowest value of 0 even "-0" is refused, though it equals 0 as a number. Spaces at the
  // ends and a decimal comma are accepted: " 0,53 " reads as 0.53.
  const plat::NumberField height{"Od podtorza do główki szyny [m]"_cp, 0, 65.535};
  Check(height, {{"", false},
                 {"   ", false},
                 {"abc", false},
                 {"1e999", false},
                 {"nan", false},
                 {"inf", false},
                 {"-0", false},
                 {"-0.78", false},
                 {"100", false},
                 {"65.536", false},
                 {"6O", false},
                 {"0.78x", false},
                 {"0..78", false},
                 {"0,78,1", false},
                 {std::string(1 << 20, '7'), false},
                 {"0.78", true, 0.78},
                 {" 0,53 ", true, 0.53},
                 {"+0.38", true, 0.38},
                 {"65.535", true, 65.535},
                 {"0", true, 0},
                 {"7.8e-1", true, 0.78}});
  EXPECT_EQ(plat::NumberFieldRefusal(height),
            "Pole \"Od podtorza do główki szyny [m]\" przyjmuje liczbę od 0 do 65.535. Nic nie zapisano."_cp);
}

TEST(NumberField, SignedWholeAndUnitFields) {
  const plat::NumberField velocity{"Prędkość [km/h]"_cp, -1, 1000};
  // The range starts at -1, so a minus sign may be typed here and "-0" reads as 0.
  Check(velocity, {{"-1", true, -1}, {"-0", true, 0}, {"-2", false}, {"1000.5", false}, {"6O", false}});
  const plat::NumberField tracks{"Liczba torów"_cp, 1, 1000, false, {}, true};
  // The last argument asks for a whole number. The value decides, not the spelling: "1e3" is taken
  // as 1000, "3.5" is refused.
  Check(tracks, {{"3", true, 3}, {"3.5", false}, {"3x", false}, {"0", false}, {"1e3", true, 1000}});
  EXPECT_NE(plat::NumberFieldRefusal(tracks).find("liczbę całkowitą od 1 do 1000"_cp), std::string::npos);
  const plat::NumberField angle{"Kierunek [°]"_cp, -360, 360, false, "°"_cp};
  Check(angle, {{"90°"_cp.data(), true, 90}, {"90 °"_cp.data(), true, 90}, {"°"_cp.data(), false}});
  // Here the `true` lets 0 through beside the range: "0" is taken, while 100, between 0 and 150,
  // is still refused.
  const plat::NumberField radius{"Promień [m]"_cp, 150, 10000, true};
  Check(radius, {{"0", true, 0}, {"100", false}, {"150", true, 150}});
}

// A user's locale with a decimal comma changes nothing.
TEST(NumberField, TheLocaleChangesNothing) {
  // A null argument just asks for the present locale. The name is copied because a later setlocale
  // call may overwrite the returned text.
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  const std::string keep = saved ? saved : "C";
  std::setlocale(LC_NUMERIC, "pl_PL.UTF-8");
  const plat::NumberField f{"x", -10, 10};
  // Dot and comma both read as 2.5. The result is an optional, so a refused text would fail the
  // comparison too.
  EXPECT_EQ(plat::ReadNumberField("2.5", f), 2.5);
  EXPECT_EQ(plat::ReadNumberField("2,5", f), 2.5);
  std::setlocale(LC_NUMERIC, keep.c_str());
}
