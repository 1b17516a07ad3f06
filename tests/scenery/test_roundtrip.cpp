#include <gtest/gtest.h>

#include <string>

#include "scenery/Symevent.h"
#include "scenery/Symregistry.h"
#include "scenery/Symschema.h"
#include "scenery/Symstatements.h"

namespace {

// Every statement kind of the simple and event classes, with comments, odd spacing and the
// optional parts present and absent.
const char* const kText =
    "// header\r\n"
    "sky cloudy endsky // after\r\n"
    "\r\n"
    "time 12 00  x endtime\r\n"
    "atmo 0.423 0.702 1.0 1700 2000 0.70 0.80 0.9 endatmo\r\n"
    "atmo 1 1 1 10 20 0 0 0 0.5 endatmo\r\n"
    "light 1 2 3 1 1 1 0.5 0.5 0.5 0 0 0 endlight\r\n"
    "camera 1 2 3 0 90 0 endcamera\r\n"
    "camera 1 2 3 0 90 0 -1 endcamera\r\n"
    "rotate 0 90 0\r\n"
    "description Any words\r\n  // inner\r\n here enddescription // note\r\n"
    "config a b endconfig\r\n"
    "incfile x.inc 1 2 end\r\n"
    "event e1 Lights 0 sem1 0 1 0 2 endevent\r\n"
    "event e2 animation 0 m rotate sub 1 0 0 2.5 endevent\r\n"
    "event e3 trackvel 0 t 40 endevent\r\n"
    "event e4 updatevalues 0 mc1 text 1 2 condition memcompare * 1 * endevent\r\n"
    "event e5 addvalues 0 mc1 a 1 * endevent\r\n"
    "event e6 getvalues 0 t endevent\r\n"
    "event e7 putvalues 0 t 1 2 3 txt 1 * endevent\r\n"
    "event e8 multiple 0 none ev1\r\n// c\r\n ev2 condition mc 1 * endevent\r\n"
    "event e9 switch 2 zw1 1 endevent\r\n"
    "event e10 sound 0 s1 1.5 endevent\r\n"
    "event e11 whois 0 mc1 endevent\r\n"
    "event e12 copyvalues 0 mc1 mc2 3 endevent\r\n"
    "event e13 logvalues 0 t endevent\r\n"
    "event e14 voltage 0 t p 0.5 endevent\r\n"
    "event e15 friction 0 t 0.25 endevent\r\n"
    "event e16 visible 0 t 0 endevent\r\n"
    "FirstInit\r\n";

std::string WriteAll(const SymPack& pack) {
  SymStringStream out;
  pack.WriteChildren(out);
  return out.text;
}

// The statements in the writer's layout from their fields (a statement marked without a change
// is written as read by WriteChildren).
std::string WriteAllFromFields(const SymPack& pack) {
  std::string out;
  for (const SymItem* c = pack.firstChild; c; c = c->Next()) out += FieldsWritten(*c);
  return out;
}

int CountErrors(const SymPack& pack) {
  int n = 0;
  for (SymItem* c = pack.firstChild; c; c = c->Next()) n += c->TypeId() == symtype::Error;
  return n;
}

TEST(SymRoundTrip, UnchangedTextIsWrittenByteForByteAndChangedTextReadsBackAlike) {
  ASSERT_TRUE(StatementParser()) << "no statement parser in this build";
  SymBuffer first(nullptr, std::string_view(kText));
  ASSERT_TRUE(first.Load());
  EXPECT_EQ(CountErrors(first), 0);
  EXPECT_EQ(WriteAll(first), kText);

  // Rebuilt from the fields: the text differs in spacing and number form but reads back into
  // the same statements, and rebuilding that gives the same text again.
  for (SymItem* c = first.firstChild; c; c = c->Next()) c->MarkModified();
  // Nothing changed: the marks change no byte.
  EXPECT_EQ(WriteAll(first), kText);
  const std::string rebuilt = WriteAllFromFields(first);
  SymBuffer second(nullptr, rebuilt);
  ASSERT_TRUE(second.Load());
  EXPECT_EQ(CountErrors(second), 0) << rebuilt;
  EXPECT_EQ(second.ChildCount(), first.ChildCount()) << rebuilt;
  for (SymItem* c = second.firstChild; c; c = c->Next()) c->MarkModified();
  EXPECT_EQ(WriteAllFromFields(second), rebuilt);
  EXPECT_EQ(WriteAll(second), rebuilt);
  EXPECT_NE(rebuilt.find("event e8 multiple 0 none ev1 ev2 condition mc 1 * endevent"), std::string::npos);
  EXPECT_NE(rebuilt.find("event e1 lights 0 sem1 0 1 0 2 endevent"), std::string::npos);
  EXPECT_NE(rebuilt.find("description Any words\r\n// inner\r\nhere enddescription // note"),
            std::string::npos);
}

}  // namespace
