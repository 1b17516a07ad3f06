/*
 * Builds the fixed-size binary records sent to the simulator, decodes the ones that come back, and
 * decides by its name whether an event is passed on. Building starts from a zeroed buffer, checks
 * the total text length first, then writes the header and the body front to back, so a refusal
 * leaves an error and an untouched buffer. Reading goes the other way: it checks the size before
 * it touches the bytes concerned, then copies the text or frame out, so the result doesn't depend
 * on the caller's buffer. The functions keep no state between calls.
 */
#include "traffic/Relayrecord.h"

#include <cstring>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"

using namespace plat::literals;

namespace {

// Fills bytes 0 to 7, the header that ReadRelayRecord checks first. The number is copied in the
// machine's own byte order.
void PutMagic(RelayRecord& r, int type) {
  std::memcpy(r.bytes.data(), "VK45", 4);
  const int32_t t = type;
  std::memcpy(r.bytes.data() + 4, &t, 4);
}

// A text up to its first NUL: the simulator writes C strings.
std::string CText(const uint8_t* p, int n) {
  // The search stops after n bytes, so a text without a NUL gives n characters, while "ab", NUL,
  // "cd" with n = 5 gives "ab".
  const void* nul = std::memchr(p, 0, static_cast<size_t>(n));
  const int length = nul ? static_cast<int>(static_cast<const uint8_t*>(nul) - p) : n;
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
}

bool IsDigit01(char c) { return c == '0' || c == '1'; }

}  // namespace

MadeRecord MakeEventRecord(std::string_view text, int type) {
  MadeRecord made;
  // The longest text, 246 bytes, occupies offsets 9 to 254 and leaves 255 for the NUL.
  if (text.size() > static_cast<size_t>(kMaxRecordText)) {
    made.error = std::string("Tekst za długi dla rekordu ("_cp) + std::to_string(text.size()) + " > " +
                 std::to_string(kMaxRecordText) + ")";
    return made;
  }
  RelayRecord& r = made.record;
  PutMagic(r, type);
  r.bytes[8] = static_cast<uint8_t>(text.size());
  const std::string lower = plat::LowerCase1250(text);
  // The length byte came from `text` and the copy uses the size of `lower`, so lower-casing has to
  // keep the byte count.
  std::memcpy(r.bytes.data() + 9, lower.data(), lower.size());
  r.bytes[9 + lower.size()] = 0;
  return made;
}

MadeRecord MakeOrderRecord(std::string_view vehicle, std::string_view command, double& p1, double p2) {
  MadeRecord made;
  // The 20 bytes set aside are the header (8), two floats (8), two length bytes and two NULs.
  if (command.size() + vehicle.size() > static_cast<size_t>(kMaxOrderTexts)) {
    made.error = std::string("Rozkaz i pojazd za długie dla rekordu ("_cp) + std::to_string(command.size() + vehicle.size()) +
                 " > " + std::to_string(kMaxOrderTexts) + ")";
    return made;
  }
  // This changes the caller's variable too. It comes after the length check, so a refused order
  // leaves p1 as it was.
  if (command == "Shunt" && p1 > 1) p1 = 1;
  RelayRecord& r = made.record;
  PutMagic(r, rtOrder);
  const float f1 = static_cast<float>(p1), f2 = static_cast<float>(p2);
  std::memcpy(r.bytes.data() + 8, &f1, 4);
  std::memcpy(r.bytes.data() + 12, &f2, 4);
  // For "Shunt" the length goes to 16, the text to 17-21, its NUL to 22, the vehicle's length to
  // 23 and its name from 24.
  size_t at = 16;
  r.bytes[at++] = static_cast<uint8_t>(command.size());
  std::memcpy(r.bytes.data() + at, command.data(), command.size());
  at += command.size();
  r.bytes[at++] = 0;
  const std::string lower = plat::LowerCase1250(vehicle);
  r.bytes[at++] = static_cast<uint8_t>(lower.size());
  std::memcpy(r.bytes.data() + at, lower.data(), lower.size());
  at += lower.size();
  // With 236 bytes of texts, `at` is 255 here, the last byte of the record.
  r.bytes[at] = 0;
  return made;
}

RelayRead ReadRelayRecord(const uint8_t* data, int size) {
  RelayRead read;
  // Fields read before the fault stay filled in, so a damaged record can still carry its type or
  // text; callers must look at `kind` first.
  auto damaged = [&](std::string why) {
    read.kind = RelayRead::Damaged;
    read.error = std::move(why);
    return read;
  };
  if (size < 8 || size > kRelayRecordSize)
    return damaged(std::string("Rekord o długości "_cp) + std::to_string(size) + " odrzucony");
  if (std::memcmp(data, "VK45", 4) != 0) return damaged("Rekord bez znacznika VK45 odrzucony");
  int32_t type;
  std::memcpy(&type, data + 4, 4);
  read.type = type;
  switch (type) {
    case rtVersion:
    case rtEvent1:
    case rtEvent:
    case rtTrackFreed:
    case rtVehicle:
    case rtTrackOccupied:
    case rtTrackFreed2: {
      if (size < 9) return damaged(std::string("Rekord typu "_cp) + std::to_string(type) + " bez długości tekstu"_cp.data());
      const int n = data[8];
      if (9 + n > size)
        return damaged(std::string("Tekst rekordu typu "_cp) + std::to_string(type) + " (" + std::to_string(n) +
                       ") wychodzi poza rekord (" + std::to_string(size) + ")");
      read.text = CText(data + 9, n);
      read.kind = RelayRead::Text;
      if (type == rtEvent1 || type == rtEvent) {
        read.kind = RelayRead::Event;
        // The vehicle that caused the event follows the text's NUL, when the record goes on.
        if (size > n + 10) {
          // With n = 5 the text takes 9-13, its NUL 14, the vehicle's length 15 and its name
          // starts at 16.
          const int m = data[n + 10];
          if (n + 11 + m > size)
            return damaged(std::string("Nazwa pojazdu rekordu zdarzenia ("_cp) + std::to_string(m) +
                           ") wychodzi poza rekord (" + std::to_string(size) + ")");
          if (m > 1) read.who = CText(data + n + 11, m);
        }
      }
      return read;
    }
    case rtPosition: {
      if (size < 12) return damaged(std::string("Rekord pozycji bez liczby słów"_cp));
      int32_t k;
      std::memcpy(&k, data + 8, 4);
      // k counts itself; the name's length byte follows the k words.
      if (k < 1 || k > 63) return damaged(std::string("Rekord pozycji z liczbą słów "_cp) + std::to_string(k) + " odrzucony");
      // With k = 3 the words take offsets 8-19 and the name's length is at 20.
      const int nameAt = 8 + 4 * k;
      if (nameAt >= size) return damaged(std::string("Rekord pozycji krótszy niż jego słowa"_cp));
      // Read as signed, so length bytes from 128 up turn negative and are refused below.
      const int b = static_cast<int8_t>(data[nameAt]);
      if (b < 0) return damaged(std::string("Rekord pozycji z długością nazwy "_cp) + std::to_string(b) + " odrzucony");
      // With k = 3 and b = 4, L is 21: the frame's 22 bytes are offsets 4-25, so the record needs
      // at least 26.
      const int L = 4 * k + b + 5;
      if (L > 255) return damaged(std::string("Ramka pozycji za długa ("_cp) + std::to_string(L) + " > 255)");
      // The frame takes L + 1 bytes from offset 4: up to the byte after the name.
      if (4 + L + 1 > size)
        return damaged(std::string("Ramka pozycji ("_cp) + std::to_string(L) + ") wychodzi poza rekord (" +
                       std::to_string(size) + ")");
      read.kind = RelayRead::Position;
      read.frame.assign(reinterpret_cast<const char*>(data + 4), static_cast<size_t>(L + 1));
      // These four bytes held the record type. L was checked to be at most 255, so it fits the
      // first one.
      read.frame[0] = static_cast<char>(L);
      read.frame[1] = 7;
      read.frame[2] = 0;
      read.frame[3] = 0;
      return read;
    }
    default:
      return read;  // 3, 5 and every type without a use
  }
}

bool IsServerEvent(std::string_view name) {
  const int n = static_cast<int>(name.size());
  const size_t last = name.rfind('_');
  // For "ab_1", n is 4 and p is 3. A name without an underscore has p = 0.
  const int p = last == std::string_view::npos ? 0 : static_cast<int>(last) + 1;  // from 1
  auto at = [&](int i) { return i >= 1 && i <= n ? name[static_cast<size_t>(i - 1)] : '\0'; };
  const char lastChar = at(n), beforeLast = at(n - 1);
  // Names ending in an underscore and 0 or 1, such as "ab_1".
  if (n >= 1 && p == n - 1 && IsDigit01(lastChar)) return true;
  // One letter from a to d may stand before the digit, as in "ab_c1".
  if (n >= 2 && p == n - 2 && IsDigit01(lastChar) && beforeLast >= 'a' && beforeLast <= 'd') return true;
  // Endings ac, ad, bc and bd count, unless the last underscore stands right before them: "xyac"
  // passes, "ab_ac" doesn't.
  if (p != n - 2 && n > 3 && (beforeLast == 'a' || beforeLast == 'b') && (lastChar == 'c' || lastChar == 'd'))
    return true;
  // Looks at the part after the last underscore: "ab_s1" passes, while "ab_st" fails on its second
  // letter. The underscore can't be the first character.
  if (p > 1 && n - p >= 2 && at(p + 2) != 't') {
    const char first = at(p + 1);
    if (first == 's' || first == 'm' || first == 'o') return true;
    // The four characters are taken from the underscore on, so "ab_wyk1" stays local while "ab_w1"
    // passes.
    if (first == 'w' && name.substr(static_cast<size_t>(p - 1), 4) != "_wyk") return true;
  }
  return false;
}
