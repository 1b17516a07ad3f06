/*
 * Writes the header slot of the current store from the current scenery, resolves event names to
 * record IDs and reads an item's comments. The header writer works on the globals CurrentStore and
 * CurrentScenery, so both must be set before it runs; the other functions use only their
 * arguments. Without a store it does nothing, and a failed lookup gives 0.
 */
#include "convert/Importhelpers.h"

#include <cmath>
#include <cstring>

#include "platform/Text1250.h"
#include "scenery/Symclass.h"
#include "scenery/Symscenery.h"
#include "store/Binman.h"

namespace convert {

namespace {

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool StartsWith(std::string_view s, std::string_view head) {
  return s.size() >= head.size() && s.substr(0, head.size()) == head;
}

// Whole kilometres of a reference number: above 1000 it is in metres.
double Kilometres(double v) { return v > 1000.0 ? v / 1000.0 : v; }

// NaN gives 0 and values out of range stop at the limits, because casting such a double to int32_t
// is undefined behaviour.
int32_t TruncToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

}  // namespace

void WriteStoreHeader(int version) {
  store::VsfHeader* h = store::CurrentStore ? store::CurrentStore->Header() : nullptr;
  if (!h || store::CurrentStore->SlotCount() < 1) return;
  h->kind = store::kKindBoundary;
  h->version = version;
  h->zoom = 17;
  const std::string system = CurrentScenery ? CurrentScenery->coordinateSystem : std::string();
  if (system.size() == 8) {
    std::memcpy(h->coordinateSystem, system.data(), 8);
    // North must lose its fraction before the shift, or half a kilometre would add 32768 to the
    // east part in the low 16 bits. 5800500 m north and 550000 m east give 5800 * 65536 + 550 =
    // 380109350.
    const double north = std::trunc(Kilometres(CurrentScenery->originY));
    h->origin = uint32_t(TruncToInt32(north * 65536.0 + Kilometres(CurrentScenery->originX)));
  } else {
    std::memcpy(h->coordinateSystem, "VK45-424", 8);
    h->origin = 0u;
  }
}

uint32_t LookupEventTarget(const NameIds& list, std::string_view name, bool strip) {
  std::string key = plat::LowerCase1250(name);
  uint32_t code = 0;
  if (strip) {
    struct Pattern {
      std::string_view text;
      bool atStart;
      uint32_t code;
    };
    // The first match ends the search, so only one pattern is taken off: "++abc" looks up "abc"
    // and adds 4 to its ID.
    static constexpr Pattern kPatterns[] = {
        {"_s1", false, 1},        {"_ms1", false, 1},
        {"_sem_info", false, 0},  {"_sem_distinfo", false, 0},
        {"_stopinfo", false, 0},  {"lineinfo:", true, 0},
        {"_shp", false, 0},       {"_warning", false, 0},
        {"_speedinfo", false, 0}, {"++", true, 4},
        {"--", true, 5},          {"_whois", false, 0},
    };
    bool matched = false;
    for (const Pattern& p : kPatterns) {
      if (p.atStart ? StartsWith(key, p.text) : EndsWith(key, p.text)) {
        key = p.atStart ? key.substr(p.text.size()) : key.substr(0, key.size() - p.text.size());
        code = p.code;
        matched = true;
        break;
      }
    }
    if (!matched) return 0;
  }
  auto it = list.find(key);
  return it == list.end() ? 0 : it->second + code;
}

std::string ItemCommentText(const SymItem& item) { return std::string(item.Comment()); }

// Line breaks at the end are cut off: "; //a\r\n" gives "//a".
std::string ItemLineComment(const SymItem& item) {
  std::string_view t = item.Trailing();
  size_t at = t.find("//");
  if (at == std::string_view::npos) return "";
  t.remove_prefix(at);
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  return std::string(t);
}

}  // namespace convert
