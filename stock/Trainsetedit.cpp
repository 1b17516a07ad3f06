/*
 * Converts between what the train-set panels show and what a vehicle stores, and walks a set's
 * item list to enforce the driver rule or add up totals. ApplyDriverRule alone changes vehicles
 * here, and it marks those it touches as modified. The grid texts are built from a TrainSetTotals,
 * so TotalsOf has to run before InfoGridValues. The two walks count differently: the driver rule
 * skips converted vehicles and those with an error code, while the totals take every enabled one.
 */
#include "stock/Trainsetedit.h"

#include <cstdlib>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symtrainset.h"
#include "stock/Symdynam.h"

namespace setedit {

namespace {

// Hands out mutable vehicles even from a const set. Next() is read after the callback returns, so
// the callback must not remove or delete the item it is given.
template <typename F>
void ForEachVehicle(const SymTrainSet& set, F f) {
  for (SymItem* item = set.firstChild; item; item = item->Next())
    if (item->TypeId() == symtype::Dynamic) f(*static_cast<SymNodeDynamic*>(item));
}

}  // namespace

// Bit 128 stands for the minus sign and the low bits keep the magnitude: -3 gives 131, which is
// 128 + 2 + 1.
int CouplingBitsShown(int number) { return number < 0 ? 128 - number : number; }

int CouplingFromTicks(const std::vector<bool>& ticks) {
  int n = 0;
  // Ticks after the eighth are ignored, so the result lies in 0 to 255. Ticks 0, 1 and 7 give 131;
  // it is not turned back into -3.
  for (size_t i = 0; i < ticks.size() && i < 8; ++i)
    if (ticks[i]) n += 1 << i;
  return n;
}

std::string BrakeTextAfterChoice(int item, const std::string& itemCaption, const std::string& text) {
  if (item < 0) return text;
  // An empty caption leaves a bare "B", which BrakeItemOf reads as item 0.
  if (item >= 1) return itemCaption.empty() ? std::string("B") : "B" + itemCaption.substr(0, 1);
  return text.rfind('B', 0) == 0 ? std::string() : text;
}

int BrakeItemOf(const std::string& text, const std::vector<std::string>& itemCaptions) {
  if (text.rfind('B', 0) != 0) return 0;
  if (text.size() < 2) return 0;
  // The first match wins and case matters, so captions need different first characters to survive
  // the round trip through BrakeTextAfterChoice.
  for (size_t i = 0; i < itemCaptions.size(); ++i)
    if (!itemCaptions[i].empty() && itemCaptions[i][0] == text[1]) return static_cast<int>(i);
  return 0;
}

std::string NameForOccupancy(std::string name, int occupancy) {
  if (occupancy == HeadDriver || occupancy == RearDriver) {
    // One dash at most is removed or added, so repeating a passenger choice does not pile up
    // dashes.
    if (!name.empty() && name.back() == '-') name.pop_back();
  } else if (occupancy == Passenger || occupancy == Conductor || occupancy == Connected) {
    if (name.empty() || name.back() != '-') name += '-';
  }
  return name;
}

bool CountsInSet(const SymNodeDynamic& vehicle) {
  return vehicle.IsActive() && vehicle.ErrorCode() == 0 && !vehicle.IsConverted();
}

void ApplyDriverRule(SymTrainSet& set) {
  // The last counted vehicle in front of the current one; uncounted vehicles between them are
  // passed over.
  SymNodeDynamic* before = nullptr;
  bool driver = false;
  ForEachVehicle(set, [&](SymNodeDynamic& v) {
    if (!CountsInSet(v)) return;
    if (v.occupancy == HeadDriver) {
      if (!driver) {
        driver = true;
      } else {
        v.occupancy = Nobody;
        v.MarkModified();
        if (before) {
          // The number is made non-negative before the bits are joined: -3 becomes 131 and then
          // 135, whereas -3 | 7 would be -1 and lose the other bits.
          before->coupling.number = CouplingBitsShown(before->coupling.number) | 7;
          before->MarkModified();
        }
      }
    }
    // Set after the check, so a surplus driver still sees the vehicle in front of it and not
    // itself.
    before = &v;
  });
  if (driver) return;
  bool restored = false;
  ForEachVehicle(set, [&](SymNodeDynamic& v) {
    // The walk cannot be stopped early, so the flag makes the remaining calls do nothing.
    if (restored || !CountsInSet(v)) return;
    // A first occupancy of 0 is no Occupancy value and is never restored. The restored one need
    // not be a head driver.
    if (v.occupancy == Nobody && v.firstOccupancy != 0 && v.firstOccupancy != Nobody) {
      v.occupancy = v.firstOccupancy;
      v.MarkModified();
      restored = true;
    }
  });
}

SymNodeDynamic* PreviousVehicle(const SymTrainSet& set, const SymNodeDynamic* vehicle) {
  SymNodeDynamic* previous = nullptr;
  for (SymItem* item = set.firstChild; item; item = item->Next()) {
    // Null comes back both for the first vehicle and for one that is not in the set.
    if (item == vehicle) return previous;
    if (item->TypeId() == symtype::Dynamic) previous = static_cast<SymNodeDynamic*>(item);
  }
  return nullptr;
}

namespace {

// The table is searched in both directions, so words and captions must each stay unique; the first
// matching row wins.
struct LoadName {
  std::string_view word, caption;
};
// The load words of the simulator's vehicle files that the panel offers or meets most.
constexpr LoadName kLoadNames[] = {
    {"Passengers", "pasażerowie"_cp}, {"Luggage", "bagaż"_cp},     {"Cars", "samochody"},
    {"Containers", "kontenery"},      {"Coal", "węgiel"_cp},       {"Stones", "kamienie"},
    {"Sand", "piasek"},               {"Gravel", "żwir"_cp},       {"Wood", "drewno"},
};

}  // namespace

std::string OccupancyCaption(int occupancy) {
  // In the order of Occupancy, which starts at 1; a new value needs a caption here and a wider
  // range check below.
  static constexpr std::string_view kCaptions[] = {
      "bez obsady"_cp, "maszynista z przodu"_cp, "maszynista z tyłu"_cp, "pasażer"_cp, "kierownik pociągu"_cp,
      "połączony"_cp};
  return occupancy >= Nobody && occupancy <= Connected ? std::string(kCaptions[occupancy - 1]) : std::string();
}

std::string LoadTypeCaption(const std::string& word) {
  const std::string lower = plat::LowerCase1250(word);
  for (const LoadName& n : kLoadNames)
    if (plat::LowerCase1250(std::string(n.word)) == lower) return std::string(n.caption);
  return word;
}

std::string LoadTypeWord(const std::string& shown) {
  const std::string lower = plat::LowerCase1250(shown);
  for (const LoadName& n : kLoadNames)
    if (plat::LowerCase1250(std::string(n.caption)) == lower) return std::string(n.word);
  return shown;
}

int16_t LoadCountOf(const std::string& text) {
  long long n = 0;
  // A number out of range gives 0 and is not clamped: "40000" becomes 0, not 32767.
  if (!plat::StrictToInt(text, n) || n < INT16_MIN || n > INT16_MAX) return 0;
  return static_cast<int16_t>(n);
}

double LoadUnitMass(const std::string& loadQ, const std::string& loadType) {
  if (plat::LowerCase1250(loadQ) != "pieces") return 1000;
  const std::string type = plat::LowerCase1250(loadType);
  if (type == "passengers") return 80;
  if (type == "luggage") return 100;
  if (type == "cars") return 800;
  if (type == "containers") return 8000;
  if (type == "transformers") return 50000;
  return 1000;
}

TrainSetTotals TotalsOf(const SymTrainSet& set,
                        const std::function<const SymChkFile*(SymNodeDynamic&)>& physics) {
  TrainSetTotals t;
  ForEachVehicle(set, [&](SymNodeDynamic& v) {
    if (!v.IsActive()) return;
    ++t.count;
    const SymChkFile* file = physics ? physics(v) : nullptr;
    if (!file) return;
    t.length += file->dimensions.L;
    // For 20 passengers counted in "pieces" this adds 20 * 80 = 1600 kg to the vehicle's own mass.
    t.mass += v.loadCount * LoadUnitMass(file->load.LoadQ, v.loadType) + file->param.M;
    // A speed of zero or less is ignored, as it would otherwise become the lowest one of the whole
    // set.
    if (file->param.Vmax > 0 && file->param.Vmax < t.vmax) t.vmax = file->param.Vmax;
  });
  return t;
}

std::vector<std::string> InfoGridValues(const std::vector<std::string>& infoLines, const SymTrainSet& set,
                                        const TrainSetTotals& totals) {
  std::vector<std::string> values;
  for (const std::string& line : infoLines) {
    // "4=Count" gives 4; a line without a leading number gives 0 and so an empty value, which
    // keeps the values in step with the grid's lines.
    const int number = std::atoi(line.substr(0, line.find('=')).c_str());
    std::string v;
    switch (number) {
      case 2:
        v = set.track;
        break;
      case 3:
        v = plat::FormatFloat("0.##", set.velocity);
        break;
      case 4:
        v = std::to_string(totals.count);
        break;
      case 5:
        v = plat::FloatToStr(totals.length);
        break;
      case 6:
        v = plat::FloatToStr(totals.mass * 0.001);
        break;
      case 7:
        if (totals.vmax < 1000) v = plat::FloatToStr(totals.vmax);
        break;
      default:
        break;
    }
    values.push_back(v);
  }
  return values;
}

}  // namespace setedit
