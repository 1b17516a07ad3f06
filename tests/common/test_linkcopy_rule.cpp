// Copied links: a word of the one link table read from one record and written into another record
// (or into another word) goes through store/Linkcopy (LinkCopiable, CopiedWord, or for a record
// copied whole DropDamagedLinksOfCopy), so that a damaged link of a damaged store (to the header
// slot, to its own record, to a slot without a record) is left where it was and named, never
// spread. The editor's and the store's sources are read for two shapes:
//  - a record copied whole: memcpy/memmove of a record's size (kSlotBytes, sizeof(VsfRecord), a
//    dereferenced pointer's size, or 64 to 128 bytes) with no DropDamagedLinksOfCopy or CopiedWord
//    after it in the same function;
//  - a link word handed on in one statement: `x->F = y->G` (F and G link fields by name: nameLink,
//    end1Link, end2Link, baseLink, word80 to word108) where y or G differ from x and F, and
//    `x->SetU32At(o, y->U32At(…))` or `x->SetU32At(o, y->G)`, in a statement that asks none of
//    Linkcopy's functions (nor the turnout repair's CopiedLink, made of LinkCopiable).
// What else stands does so in kAllowed with its count and why.
//
// What a text check can see: names, not types, nor values carried through a local variable or a
// function's argument (`const uint32_t c = sel->end1Link; … ConnectLineEnd(obj, 1, c)`), nor a check
// made in an earlier statement. Words named by offset (SetU32At) are taken as links whatever the
// kind; fields by name as the table lists them for some kind.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "SourceScan.h"

namespace linkcopy_rule {
namespace {

const char* const kReasonNotYet =
    "not yet routed through store/Linkcopy: a damaged word may still be handed on here (listed so that "
    "no new copy joins it unseen)";

const char* const kReasonEnds =
    "end links handed on as a chain is rebuilt (a record put in a neighbour's place takes its neighbour): the "
    "joints are the joint guards' to check; not yet judged by store/Linkcopy";

// Sorted by file. Those with kReasonNotYet are the inventory still to route through Linkcopy: each
// one done leaves the list (its count falls, or the check fails as stale).
const std::vector<source_scan::Allowance> kAllowed = {
    {"editor/Catenary.cpp", "FollowUpAdded", 1, kReasonEnds},
    {"editor/Catenary.cpp", "GlueToTrackEnd2", 1, kReasonEnds},
    {"editor/Catenary.cpp", "ReversePoleList", 1, kReasonEnds},
    {"editor/Crosssections.cpp", "FillAddedSection", 2, kReasonNotYet},
    {"editor/Edfiles.cpp", "PutBack", 1, "puts back the slots a failed save wrote, each from its own kept bytes: no record copied into another"},
    {"editor/Faultsearch.cpp", "PassZero", 1, kReasonEnds},
    {"editor/Gradeline.cpp", "GradelineFromTrackPath", 1, "a new base of its own with only the side bit of the track's base: no link word copied"},
    {"editor/Groupmemory.cpp", "MakeCopy", 1, kReasonNotYet},
    {"editor/Storeside.cpp", "CompareWithFile", 1, "reads a slot of a file into a buffer to compare it: no record of the store written"},
    {"editor/Storeside.cpp", "MergeAddBytes", 1, "reads a slot of a file into a buffer to probe its kind: no record of the store written"},
    {"editor/Storeside.cpp", "TakeObject", 1, "reads the first slot of a file's record into a buffer before it is taken in with its links relocated"},
    {"editor/Wires.cpp", "CopyNetwork", 2, kReasonEnds},
    {"editor/Wires.cpp", "RepairAnchoring", 6, kReasonEnds},
    {"store/Binman.cpp", "BinManager::CopyShiftedFrom", 1, "an appended store copied in slot by slot, every link of it relocated by the same shift"},
    {"store/Binman.cpp", "SlotLog::Add", 1, "keeps a slot's own bytes before an edit writes it: no record copied into another"},
    {"store/Editing.cpp", "PlaceTurnoutFromTemplate", 1, "a template's built-in type code (top byte 0xFF) is a code, never a link; any other template gives its own ID"},
    {"store/Joints.cpp", "JointGuard::JointGuard", 1, "the guard's snapshot of the store's own slots: no record copied into another"},
    {"store/Joints.cpp", "JointGuard::Restore", 1, "puts back the slots of the guard's snapshot, each in its own place"},
    {"store/Joints.cpp", "LocalJointGuard::Restore", 1, "puts back the slots the log kept, each in its own place"},
    {"store/Links.cpp", "DetachEndsFull", 1, kReasonEnds},
    {"store/Links.cpp", "InsertAfter", 1, kReasonEnds},
    {"store/Links.cpp", "RefreshTurnoutCopy", 1, "a turnout's branch slot keeps a copy of the turnout's own end-1 link: one record's word"},
    {"store/Links.cpp", "LinkIntoChain", 1, kReasonEnds},
    {"store/Links.cpp", "ReverseSegment", 1, "a record reversed swaps its own two words: nothing taken from another record"},
    {"store/Upgrade16.cpp", "RepairRecord", 1, "the upgrade's own conversion of a word of the same record to its new place, on files of that version"},
    {"store/Upgrade16.cpp", "RepairTrack", 1, kReasonNotYet},
};

const std::regex& FieldCopy() {
  static const std::regex re(
      R"(([A-Za-z_]\w*(?:\[[^\]]*\])?)\s*(->|\.)\s*(nameLink|end1Link|end2Link|baseLink|word80|word84|word88|word92|word96|word100|word108)\s*=(?!=)\s*([^,;]*))");
  return re;
}
const std::regex& FieldRead() {
  static const std::regex re(
      R"(([A-Za-z_]\w*(?:\[[^\]]*\])?)\s*(->|\.)\s*(nameLink|end1Link|end2Link|baseLink|word80|word84|word88|word92|word96|word100|word108)\b)");
  return re;
}
const std::regex& WordSet() {
  static const std::regex re(R"(([A-Za-z_]\w*)\s*(->|\.)\s*SetU32At\s*\()");
  return re;
}
const std::regex& WordRead() {
  static const std::regex re(
      R"((->|\.)\s*(U32At|nameLink|end1Link|end2Link|baseLink|word80|word84|word88|word92|word96|word100|word108)\b)");
  return re;
}
const std::regex& Routed() {
  static const std::regex re(R"(\b(LinkCopiable|CopiedWord|DropDamagedLinksOfCopy|CopiedLink)\b)");
  return re;
}
const std::regex& RecordSize() {
  static const std::regex re(
      R"(^((store::)?kSlotBytes|sizeof\s*\(\s*(store::)?VsfRecord\s*\)|sizeof\s*\(?\s*\*\s*\w+\s*\)?|(6[4-9]|[7-9]\d|1[01]\d|12[0-8])u?)$)");
  return re;
}

// The link words one statement hands on from another record or word (each a short description).
std::vector<std::string> WordCopies(const std::string& statement) {
  std::vector<std::string> out;
  if (std::regex_search(statement, Routed())) return out;
  for (std::sregex_iterator it(statement.begin(), statement.end(), FieldCopy()), end; it != end; ++it) {
    const std::string to = (*it)[1], field = (*it)[3], rhs = (*it)[4];
    for (std::sregex_iterator r(rhs.begin(), rhs.end(), FieldRead()); r != end; ++r)
      if ((*r)[1] != to || (*r)[3] != field) {
        out.push_back(field + " from " + std::string((*r)[1]) + "->" + std::string((*r)[3]));
        break;
      }
  }
  for (std::sregex_iterator it(statement.begin(), statement.end(), WordSet()), end; it != end; ++it) {
    const size_t open = size_t(it->position(0) + it->length(0)) - 1;
    const std::vector<std::string> args = source_scan::SplitArguments(source_scan::Arguments(statement, open));
    if (args.size() < 2) continue;
    const std::string& value = args[1];
    std::smatch m;
    if (!std::regex_search(value, m, WordRead())) continue;
    // The word's own record read and written back at the same place (a code kept, a relocation)
    // is no copy.
    if (value.find(std::string((*it)[1]) + (*it)[2].str() + "U32At(" + args[0] + ")") != std::string::npos) continue;
    out.push_back("word " + args[0] + " from " + m.str());
  }
  return out;
}

// Whether the statement at `at` copies a record whole (a record-sized memcpy/memmove).
bool RecordCopy(const std::string& code, size_t open) {
  const std::vector<std::string> args = source_scan::SplitArguments(source_scan::Arguments(code, open));
  return args.size() == 3 && std::regex_match(args[2], RecordSize());
}

std::vector<source_scan::Use> Findings(const std::string& name, const source_scan::Source& source) {
  std::vector<source_scan::Use> uses;
  const std::string& code = source.Code();
  for (const source_scan::Statement& s : source.Statements()) {
    if (s.directive) continue;
    const std::string flat = source.Flat(s);
    for (const std::string& what : WordCopies(flat))
      uses.push_back({name, source.FunctionAt(s.begin), s.begin, source.LineOf(s.begin), what, flat});
  }
  static const std::regex copy(R"((^|[^\w])mem(cpy|move)\s*\()");
  for (std::sregex_iterator it(code.begin(), code.end(), copy), end; it != end; ++it) {
    const size_t at = size_t(it->position(0) + it->length(0)) - 1;
    if (!RecordCopy(code, at)) continue;
    const std::string function = source.FunctionAt(at);
    // The copy's words checked after it in the same definition.
    size_t stop = code.size();
    for (const source_scan::Function& f : source.Functions())
      if (f.begin <= at && at < f.end) stop = f.end;
    const std::string rest = code.substr(at, stop - at);
    static const std::regex checked(R"(\b(DropDamagedLinksOfCopy|CopiedWord)\s*\()");
    if (std::regex_search(rest, checked)) continue;
    const source_scan::Statement* s = source.StatementAt(at);
    uses.push_back({name, function, s ? s->begin : at, source.LineOf(at), "record copied whole",
                    s ? source.Flat(*s) : std::string()});
  }
  return uses;
}

std::vector<source_scan::Use> Planted(const std::string& text) {
  const source_scan::Source source(text);
  return Findings("planted.cpp", source);
}

TEST(LinkCopyRule, TheFinderSeesEachCopy) {
  struct Case {
    const char* text;
    size_t found;
  };
  const Case cases[] = {
      // Link words handed on from another record or word.
      {"void F(R* a, R* b) { a->nameLink = b->nameLink.Get(); }", 1},
      {"void F(R* a, R* b) { a->baseLink = b->end2Link; }", 1},
      {"void F(R* a) { a->word84 = a->word88.Get(); }", 1},
      {"void F(R* a, R* t) { if (t) a->word80 = t->word80.Get(), a->word84 = t->word84.Get(); }", 2},
      {"void F(R* a, R* t) { a->SetU32At(104, t->U32At(104)); }", 1},
      {"void F(R* a, R* t) { a->SetU32At(88 + 4 * i, t->end1Link.Get()); }", 1},
      {"void F(R& a, R& b) { a.end1Link = b.end1Link; }", 1},
      // Copies of whole records.
      {"void F(R* a, R* b) { std::memcpy(a, b, store::kSlotBytes); }", 1},
      {"void F(R* a, R* b) { std::memcpy(static_cast<void*>(a), b, sizeof(VsfRecord)); }", 1},
      {"void F(R* a, R* b) { memmove(a, b, 108); }", 1},
      {"void F(R* a, R* b) { std::memcpy(a, b, sizeof *b); a->count = 1; }", 1},
      // Through Linkcopy, or no copy of a link.
      {"void F(R* a, R* b) { std::memcpy(a, b, 128); store::DropDamagedLinksOfCopy(s, b, a, &left); }", 0},
      {"void F(R* a, R* b) { a->word84 = store::CopiedWord(s, b, 84, &left); }", 0},
      {"void F(R* a, R* b) { if (LinkCopiable(s, n, b->baseLink, Role::Base)) a->baseLink = b->baseLink.Get(); }", 0},
      {"void F(R* a, R* b) { a->baseLink = Id(b) | 1u; a->end2Link = IdOfRecord(b); }", 0},
      {"void F(R* a, R* b) { if (a->nameLink == b->nameLink) Go(); }", 0},
      {"void F(R* a) { a->end1Link = a->end1Link | 1u; }", 0},
      {"void F(R* a, uint32_t d) { a->SetU32At(off, a->U32At(off) + d); }", 0},
      {"void F(char* a, const char* b) { std::memcpy(a, b, 8); std::memcpy(a, b, n); }", 0},
      {"// a->nameLink = b->nameLink;\nvoid F() { Say(\"a->nameLink = b->nameLink\"); }", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Planted(c.text).size(), c.found) << c.text;
}

TEST(LinkCopyRule, EveryCopiedLinkGoesThroughLinkcopy) {
  std::vector<source_scan::Use> uses;
  size_t scanned = 0;
  for (const source_scan::SourceFile& f : source_scan::ProgramSources()) {
    if (f.name.rfind("editor/", 0) != 0 && f.name.rfind("store/", 0) != 0) continue;
    // The one check itself.
    if (f.name.rfind("store/Linkcopy.", 0) == 0) continue;
    ++scanned;
    for (source_scan::Use& u : Findings(f.name, f.source)) uses.push_back(std::move(u));
  }
  EXPECT_GT(scanned, 100u);
  const std::vector<std::string> faults = source_scan::Unallowed(uses, kAllowed);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all =
        "Link words or whole records copied without store/Linkcopy (use CopiedWord, LinkCopiable or "
        "DropDamagedLinksOfCopy, or list the function with its count and reason in "
        "tests/common/test_linkcopy_rule.cpp):\n";
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

}  // namespace
}  // namespace linkcopy_rule
