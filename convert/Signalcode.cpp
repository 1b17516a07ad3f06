/*
 * Turns the file name behind a signal record into an octal number with one digit per light and
 * stores it in the record. The name is lower-cased and cut to its last path part, then a reader
 * for light or block signals takes the lights out of it. The letters left over choose how the
 * digits are rearranged, so the readers must run before the modifiers and must remove what they
 * have used.
 */
#include "convert/Signalcode.h"

#include <cstring>
#include <string>

#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace convert {

namespace {

constexpr uint32_t kCodeSetByHand = 0x40000000;

// Leading zeros don't count: 0 has no digits and 0312 has three.
int OctalDigits(uint64_t code) {
  int d = 0;
  for (; code; code >>= 3) ++d;
  return d;
}

bool Has(const std::string& n, const char* what) { return n.find(what) != std::string::npos; }
bool Has(const std::string& n, char what) { return n.find(what) != std::string::npos; }
bool StartsWith(const std::string& n, const char* what) { return n.rfind(what, 0) == 0; }

void EraseFirst(std::string& n, const char* what, size_t at = 0, size_t length = std::string::npos) {
  size_t found = n.find(what);
  if (found != std::string::npos)
    n.erase(found + at, length == std::string::npos ? std::strlen(what) : length);
}

int LightValue(char c) {
  switch (c) {
    case 'b':
      return 5;
    case 'c':
      return 1;
    case 'n':
      return 4;
    case 'p':
    case 'y':
      return 3;
    case 'z':
      return 2;
    default:
      return 0;
  }
}

// Names of light signals: "s" + "s" or "z", the number of lights, then one letter per light.
uint64_t LightSignalCode(std::string& n) {
  uint64_t code = 0;
  // Dropping this letter brings the count of lights to index 2, where the code below expects it.
  if (n[0] == 's' && n.size() > 2 && (n[2] == 'w' || n[2] == 'd')) n.erase(2, 1);
  if (StartsWith(n, "sz")) {
    if (n.size() < 3 || n[2] < '1' || n[2] > '9') n = "ss1b";
  } else if (StartsWith(n, "ss5k")) {
    n = "ss5zpcpb" + n.substr(4);
  } else if (StartsWith(n, "ss5bezto")) {
    n = "ss5zpcpb" + n.substr(8);
  } else if (StartsWith(n, "ss4wjaz")) {
    n = "ss4zcpb";
  } else if (StartsWith(n, "ss6zpcpb-")) {
    n.erase(8, 1);
  }
  EraseFirst(n, "_shp");
  EraseFirst(n, "_to");
  EraseFirst(n, "to.", 0, 2);
  if (n.size() > 2 && n[2] >= '1' && n[2] <= '6') {
    // A name shorter than its count of lights ends the reading.
    for (int k = n[2] - '0'; k > 0 && n.size() > 3; --k) {
      // "ss3zcp.inc" gives 2, 1, 3, so 0213, and leaves "ss3.inc". An unknown letter still takes a
      // place, as 0.
      code = code * 8 + LightValue(n[3]);
      n.erase(3, 1);
    }
  }
  return code;
}

uint64_t BlockSignalCode(std::string& n) {
  uint64_t code = 0;
  if (n.size() > 3) {
    if (n[3] == '2')
      code = 012;
    else if (n[3] == '3' || n[3] == '4')
      code = 0312;
  }
  // The "l" of "sbl" and the "y" of "pierwszy" would otherwise be taken for modifiers.
  n.erase(2, 1);
  EraseFirst(n, "pierwszy");
  if (Has(n, "_s1a.")) code = code * 8 + 1;
  return code;
}

// The first matching letter decides, so the order of the tests matters; "k" or "g" keeps the code
// as it is.
uint64_t ApplyModifiers(uint64_t code, const std::string& n) {
  if (Has(n, 'k') || Has(n, 'g')) return code;
  if (Has(n, 'y')) {
    if (Has(n, "w3") && !Has(n, "w31")) {
      if (Has(n, "yn")) return code * 512 + 0757;
      code = code * 8 + 7;
      // Puts 5 and 7 in front: 0213 became 02137 and now gives 0572137.
      return code + (uint64_t(057) << (3 * OctalDigits(code)));
    }
    code = code * 8 + 7;
    return Has(n, "yn") ? code * 8 + 7 : code;
  }
  if (Has(n, 'l')) {
    int d = OctalDigits(code);
    // The last light moves to the front and a separator fills its old place: 0213 gives 037217.
    return (((code & 7) * 8 + 7) << (3 * d)) + (code & 0x1FFFF8) + 7;
  }
  // 455 is 0707, which sets separators around the last light: 0213 gives 021737.
  if (Has(n, 'j')) return (code & 0x1FFFF8) * 64 + (code & 7) * 8 + 455;
  if (Has(n, 'd')) {
    // The lights are split into two heads.
    switch (OctalDigits(code) / 2) {
      case 1:
        return (code & 0x38) | ((code & 7) << 9) | 0x1C7;
      case 2:
        // The lower half goes first, each half followed by a separator: 02135 gives 0357217.
        return ((code & 0xFC0) >> 3) | ((code & 0x3F) << 12) | 0xE07;
      case 3:
        return ((code & 0x3FE00) >> 6) | ((code & 0x1FF) << 15) | 0x7007;
      default:
        return code;
    }
  }
  return code;
}

}  // namespace

void DeriveSignalCode(store::VsfRecord* record) {
  if (!record) return;
  record->SetU32At(104, 0);
  store::VsfRecord* file = record->word84 ? store::RecordById(record->word84) : nullptr;
  if (!file) return;
  if (uint16_t byHand = file->U16At(28)) {
    // Codes read from names have at most nine octal digits, so bit 30 appears only on codes set by
    // hand.
    record->SetU32At(104, byHand + kCodeSetByHand);
    return;
  }
  std::string n = plat::LowerCase1250(store::GetObjectName(file));
  size_t slash = n.find_last_of("/\\");
  if (slash != std::string::npos) n.erase(0, slash + 1);
  if (n.size() <= 3) return;

  uint64_t code = 0;
  if (n == "tsosp.inc" || n == "tsop.inc" || n == "top.inc") {
    code = 0375537;
  } else if (n == "tsospn.inc" || n == "tsopn.inc" || n == "topn.inc") {
    code = 0553737;
  } else {
    if (n[1] == 's' || StartsWith(n, "sz")) code = LightSignalCode(n);
    if (StartsWith(n, "sbl")) code = BlockSignalCode(n);
  }
  // A code of 0 skips the modifiers, which would otherwise store separators without lights.
  if (code != 0) code = ApplyModifiers(code, n);
  record->SetU32At(104, uint32_t(code));
}

}  // namespace convert
