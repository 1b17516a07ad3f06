/*
 * Turns a link from a track into the event name the scenery text refers to. A name record gives
 * its own name; a signal gives one composed from its name, its type and its include file's name. A
 * type worked out from the include file is kept while a SignalTypes lives on the thread, so asking
 * for a signal's event text can change what SignalType answers later in the run. Names put into
 * events pass through OneWordName, which asks the thread's innermost MendedNames, so a changed
 * name is written alike at each use.
 */
#include "convert/Eventtext.h"

#include "platform/Text1250.h"
#include "scenery/Symword.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace convert {
namespace {

using store::VsfRecord;

bool IsNameGroup(const VsfRecord* r) { return (r->kind & 0xF000) == 0x2000; }
bool IsSignalGroup(const VsfRecord* r) { return (r->kind & 0xF000) == 0x9000; }

// The signal's include file, lower case, without its folders; "" without one.
std::string IncludeFileOf(VsfRecord* signal) {
  uint32_t link = signal->word84;
  if (link == 0) return "";
  VsfRecord* include = store::RecordById(link);
  if (!include) return "";
  std::string f = plat::LowerCase1250(store::GetObjectText(include));
  size_t slash = f.find_last_of("/\\");
  if (slash != std::string::npos) f.erase(0, slash + 1);
  return f;
}

// The innermost SignalTypes alive on this thread; while it is null, a type taken from a file
// serves one call and is forgotten.
thread_local SignalTypes* signalTypes = nullptr;

// Reads the include file and gives a type-0 signal the type its file names, for the run. False
// when the signal writes no event at all ("none" or a "void" file).
bool SignalFile(VsfRecord* signal, std::string& b, std::string& f, int& type) {
  f = IncludeFileOf(signal);
  // A signal without a file link goes on with an empty f, so types 5 to 7 still get their event
  // name.
  if (signal->word84 != 0 && (f == "none" || f.find("void") != std::string::npos)) return false;
  b = f.substr(0, 2);
  type = SignalType(signal);
  if (type == 0) {
    // Only 6 and 1 can be taken from a file. For "ps" SignalEventText then answers an empty text,
    // yet the stored 6 still sends WriteSignal into its branch for types 4 to 7.
    type = b == "ps" ? 6 : (b == "w5" || b == "w4") ? 1 : 0;
    if (signalTypes && type != 0) signalTypes->types[signal] = type;
  }
  return true;
}

std::string CutAtDash(std::string s) {
  size_t dash = s.find('-');
  if (dash != std::string::npos) s.erase(dash);
  return s;
}

}  // namespace

namespace {
thread_local MendedNames* mendedNames = nullptr;
}  // namespace

MendedNames::MendedNames(std::function<void(const NameVisitor&)> knownNames)
    : outer_(mendedNames), knownNames_(std::move(knownNames)) {
  // Scopes nest: the newest takes over and its destructor puts the outer one back, so they must
  // end in reverse order on the thread that made them.
  mendedNames = this;
}
MendedNames::~MendedNames() { mendedNames = outer_; }

SignalTypes::SignalTypes() : outer_(signalTypes) { signalTypes = this; }
SignalTypes::~SignalTypes() { signalTypes = outer_; }

int SignalType(const VsfRecord* signal) {
  if (signalTypes)
    if (auto it = signalTypes->types.find(signal); it != signalTypes->types.end()) return it->second;
  return signal->kind & 7;
}

void MendedNames::Note(const std::string& stored, const std::string& written) {
  for (const auto& [was, now] : changed)
    if (was == stored) return;
  changed.emplace_back(stored, written);
}

SceneryWord MendedNames::Word(std::string_view stored, SceneryWord mended) {
  if (mended.Text() == stored) {
    // Unchanged; a mended name may have taken its word before the name was known.
    if (!owner_.empty()) {
      // If "a;b" was already written as "a_b" and the unchanged name "a_b" turns up now, both
      // stand in the text alike. It is too late to rename either, so the pair is recorded, once.
      const auto owner = owner_.find(plat::LowerCase1250(stored));
      if (owner != owner_.end() && owner->second != stored) {
        bool named = false;
        for (const Clash& c : clashes) named = named || (c.first == owner->second && c.other == stored);
        if (!named) clashes.push_back({mended.Text(), owner->second, std::string(stored)});
      }
    }
    return mended;
  }
  std::string key(stored);
  // A name mended before gets the same word again; claiming anew would give it another suffix and
  // break the references already written.
  if (const auto it = mended_.find(key); it != mended_.end()) return SceneryWord::Mended(it->second);
  if (!known_) {
    known_ = true;
    if (knownNames_)
      knownNames_([this](std::string_view name) {
        // A name that is not a word itself is never written as it stands, so it reserves nothing.
        if (IsSceneryWord(name)) words_.Reserve(name);
      });
  }
  // The suffix keeps the word a word: "_" and digits.
  const std::string written = words_.Claim(mended.Text());
  mended_.emplace(key, written);
  // The key is lower case, so words that differ only in case count as the same word when clashes
  // are looked for.
  owner_.emplace(plat::LowerCase1250(written), key);
  Note(key, written);
  return SceneryWord::Mended(written);
}

SceneryWord OneWordName(std::string_view name) {
  SceneryWord word = SceneryWord::Mended(name);
  if (!mendedNames) return word;
  return mendedNames->Word(name, std::move(word));
}

std::string EventLinkText(VsfRecord* record, std::string_view prefix, uint32_t link) {
  if (!record) return "";
  uint32_t code = link & 0x7F;
  if (IsNameGroup(record))
    return code == 2 ? std::string(prefix) + OneWordName(store::GetObjectName(record)).Text() : "";
  if (IsSignalGroup(record) && code != 1) return SignalEventText(record, prefix);
  return "";
}

std::string EventAllLinkText(VsfRecord* record, std::string_view prefix, uint32_t link) {
  if (!record) return "";
  uint32_t code = link & 0x7F;
  if (IsNameGroup(record)) {
    // A null sign marks a code that is no eventall use; code 3 has an empty sign and still writes
    // the name.
    const char* sign = code == 3 ? "" : code == 4 ? "++" : code == 5 ? "--" : nullptr;
    return sign ? std::string(prefix) + sign + OneWordName(store::GetObjectName(record)).Text() : "";
  }
  if (IsSignalGroup(record) && code == 1) return SignalEventAllText(record, prefix);
  return "";
}

std::string SignalEventText(VsfRecord* signal, std::string_view prefix) {
  if (!signal) return "";
  std::string b, f;
  int type = 0;
  if (!SignalFile(signal, b, f, type)) return "";
  std::string s = OneWordName(store::GetCurveText(signal)).Text();
  std::string p(prefix);
  switch (type) {
    case 1:
      if (b == "w5") return p + "lineinfo:" + s;
      if (b == "w4") return p + s + "_stopinfo";
      return "";
    case 2:
      if (b == "re") return p + s + "_shp";
      if (b == "w6" || b == "w7") return p + s + "_warning";
      // A signal without a name has no channel character to give.
      if (f.find("w28") != std::string::npos)
        return p + "#setradiochannel" + (s.empty() ? "" : s.substr(s.size() - 1));
      return "";
    case 3:
      return b == "w9" ? p + s + "_speedinfo" : "";
    case 5:
      // The cut matches the base name WriteSignal writes for this type: "A-2" gives "A_sem_info".
      return p + CutAtDash(s) + "_sem_info";
    case 6:
      return b == "ps" ? "" : p + s + "_sem_distinfo";
    case 7:
      return p + s + "_sem_info";
    default:
      return "";
  }
}

std::string SignalEventAllText(VsfRecord* signal, std::string_view prefix) {
  if (!signal) return "";
  std::string s = OneWordName(store::GetCurveText(signal)).Text();
  switch (SignalType(signal)) {
    case 3:
      return std::string(prefix) + s + "_zamykaj";
    case 5:
    case 7:
      s = CutAtDash(s);
      // "Tm" is looked for after the cut, so "Tm1-3" gives "Tm1_ms1" while "A-Tm" gives "A_s1".
      return std::string(prefix) + s + (s.find("Tm") != std::string::npos ? "_ms1" : "_s1");
    default:
      return "";
  }
}

std::string LinkedObjectText(VsfRecord* record) {
  if (!record || record->word96 == 0) return "none";
  VsfRecord* linked = store::RecordById(record->word96);
  return linked ? store::GetObjectText(linked) : "none";
}

}  // namespace convert
