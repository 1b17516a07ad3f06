#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "StatementTestSupport.h"
#include "scenery/Symevent.h"

namespace {

using symtest::ParseFirst;
using symtest::Written;

using symtest::As;

TEST(SymEvent, FactoryReadsTheHead) {
  auto r = ParseFirst("event e1 Lights 5 sem1 1 0 2 endevent");
  ASSERT_EQ(r.code, 0);
  auto* e = As<SymLights>(r.item);
  ASSERT_NE(e, nullptr);  // the kind word is matched without case
  EXPECT_EQ(e->EventName(), "e1");
  EXPECT_EQ(e->Name(), "e1");
  EXPECT_EQ(e->kind, SymEvent::Lights);
  EXPECT_EQ(e->delay, 5);
  EXPECT_EQ(e->Target(), "sem1");
  EXPECT_EQ(e->lights, 18u);  // 1*16 + 0*4 + 2
  EXPECT_EQ(e->TypeId(), symtype::Event);
  EXPECT_TRUE(e->IsActive());
  EXPECT_EQ(e->SpanBegin(), r.buffer->TextBegin());  // the span starts at "event"

  auto x = ParseFirst("event e0 switch x zw 1 endevent");
  EXPECT_EQ(static_cast<SymEvent*>(x.item)->delay, 0);  // a delay that is no number reads as 0
}

TEST(SymEvent, KindsMapOntoClasses) {
  struct Case {
    const char* kind;
    const std::type_info& type;
    int code;
  };
  const Case cases[] = {
      {"lights", typeid(SymLights), 141},
      {"animation", typeid(SymAnimation), 142},
      {"trackvel", typeid(SymTrackVel), 143},
      {"updatevalues", typeid(SymUpdateValues), 144},
      {"getvalues", typeid(SymGetValues), 145},
      {"putvalues", typeid(SymPutValues), 146},
      {"multiple", typeid(SymMultiple), 147},
      {"switch", typeid(SymSwitch), 148},
      {"sound", typeid(SymEventSound), 149},
      {"whois", typeid(SymEventWhoIs), 150},
      {"addvalues", typeid(SymAddValues), 151},
      {"copyvalues", typeid(SymEventCopyValues), 152},
      {"logvalues", typeid(SymEventLogValues), 153},
      {"voltage", typeid(SymEventVoltage), 154},
      {"friction", typeid(SymEventVoltage), 155},
      {"visible", typeid(SymEventVisible), 156},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("event n ") + c.kind + " 0 t endevent";
    SymBuffer buffer(nullptr, text);
    buffer.StartReading();
    SymPos pos = buffer.TextBegin();
    std::string word;
    buffer.NextToken(pos, word);
    SymItem* item = CreateEventByKind(buffer, buffer, pos, false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(typeid(*item), c.type) << c.kind;
    EXPECT_EQ(static_cast<SymEvent*>(item)->kind, c.code) << c.kind;
    EXPECT_EQ(static_cast<SymEvent*>(item)->KindWord(), c.kind);
    delete item;
  }
}

TEST(SymEvent, UnknownKindBecomesAnErrorItem) {
  auto r = ParseFirst("event e6 rain 0 none endevent");
  auto* error = As<SymError>(r.item);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(r.code, 'E');
  EXPECT_EQ(error->Check(), 'E');
  EXPECT_EQ(error->position, r.buffer->TextBegin() + 9);  // at "rain"
  EXPECT_EQ(r.buffer->TokenStart(), error->position);
  EXPECT_EQ(error->SpanBegin(), r.buffer->TextBegin());
}

TEST(SymEvent, OptionalParameters) {
  struct Case {
    const char* text;
    const char* rebuilt;  // the schema part after the head
  };
  const Case cases[] = {
      {"event e friction 0 t 0.5 endevent", "0.5 endevent"},
      {"event e friction 0 t a 0.5 endevent", "a 0.5 endevent"},
      {"event e whois 0 mc1 endevent", "endevent"},
      {"event e whois 0 mc1 3 endevent", "3 endevent"},
      {"event e copyvalues 0 mc1 mc2 endevent", "mc2 endevent"},
      {"event e copyvalues 0 mc1 mc2 -1 endevent", "mc2 -1 endevent"},
      {"event e sound 0 s1 1.5 endevent", "1.5 endevent"},
      {"event e sound 0 s1 1.5 -1 endevent", "1.5 -1 endevent"},
      {"event e trackvel 0 t 40 endevent", "40 endevent"},
      {"event e getvalues 0 t endevent", "endevent"},
      {"event e logvalues 0 t endevent", "endevent"},
      {"event e visible 0 t 1 endevent", "1 endevent"},
      {"event e putvalues 0 t 1 2 3 txt 1 * endevent", "1 2 3 txt 1 * endevent"},
  };
  for (const Case& c : cases) {
    auto r = ParseFirst(c.text);
    ASSERT_EQ(r.code, 0) << c.text;
    auto* e = static_cast<SymEvent*>(r.item);
    e->MarkModified();
    EXPECT_EQ(Written(*e), e->HeadText() + c.rebuilt + "\r\n") << c.text;
  }
  auto f = ParseFirst("event e2 friction 0 track1 0.5 endevent");
  auto* v = As<SymEventVoltage>(f.item);
  EXPECT_EQ(v->kind, SymEvent::Friction);
  EXPECT_EQ(v->parameter, "0.5");
  EXPECT_EQ(v->value, 0);
  EXPECT_EQ(As<SymEventWhoIs>(ParseFirst("event e3 whois 0 mc1 endevent").item)->mask, 7);
  EXPECT_EQ(As<SymEventSound>(ParseFirst("event e sound 0 s 2 endevent").item)->secondValue, -1);
}

TEST(SymEvent, UpdateValuesWithAndWithoutCondition) {
  auto r = ParseFirst("event e4 updatevalues 0 mc1 text 1 2 condition memcompare * 1 * endevent");
  ASSERT_EQ(r.code, 0);
  auto* u = As<SymUpdateValues>(r.item);
  EXPECT_EQ(u->value.text, "text");
  EXPECT_EQ(u->value.second, 2);
  EXPECT_TRUE(u->HasCondition());
  EXPECT_EQ(u->ConditionValue().unset, SymMemory::TextUnset | SymMemory::SecondUnset);
  EXPECT_EQ(u->ConditionValue().first, 1);
  u->MarkModified();
  EXPECT_EQ(Written(*u), "event e4 updatevalues 0 mc1 text 1 2 condition memcompare * 1 * endevent\r\n");

  auto plain = ParseFirst("event e4 addvalues 0 mc1 a 1 * endevent // why\r\nx");
  ASSERT_EQ(plain.code, 0);
  ASSERT_NE(As<SymAddValues>(plain.item), nullptr);
  EXPECT_FALSE(As<SymAddValues>(plain.item)->HasCondition());
  plain.item->MarkModified();
  EXPECT_EQ(Written(*plain.item), "event e4 addvalues 0 mc1 a 1 * endevent // why\r\n");

  EXPECT_EQ(ParseFirst("event e4 updatevalues 0 mc1 text 1 2 condition trackfree endevent").code, '^');
  EXPECT_EQ(ParseFirst("event e4 updatevalues 0 mc1 text 1 2 else endevent").code, '^');
  EXPECT_EQ(ParseFirst("event e4 updatevalues 0 mc1 text x 2 endevent").code, 'M');
}

TEST(SymEvent, AnimationAndLightsRebuild) {
  auto a = ParseFirst("event a1 animation 0 m translate sub 1 0 0 2.5 endevent");
  ASSERT_EQ(a.code, 0);
  auto* anim = As<SymAnimation>(a.item);
  EXPECT_EQ(anim->mode, 2);
  EXPECT_EQ(anim->submodel, "sub");
  EXPECT_EQ(anim->speed, 2.5);
  anim->MarkModified();
  EXPECT_EQ(Written(*anim), "event a1 animation 0 m translate sub 1 0 0 2.5 endevent\r\n");
  anim->mode = 1;
  EXPECT_EQ(Written(*anim), "event a1 animation 0 m rotate sub 1 0 0 2.5 endevent\r\n");
  EXPECT_EQ(ParseFirst("event a1 animation 0 m spin sub 1 0 0 2.5 endevent").code, '^');

  auto l = ParseFirst("event l lights 0 s 0 0 3 1 endevent");
  ASSERT_EQ(l.code, 0);
  auto* lights = As<SymLights>(l.item);
  EXPECT_EQ(lights->lights, 13u);
  lights->MarkModified();
  EXPECT_EQ(Written(*lights), "event l lights 0 s 0 0 3 1 endevent\r\n");  // leading zeros kept
  lights->lights = 2;  // a tool's change: as many digits as were read
  EXPECT_EQ(Written(*lights), "event l lights 0 s 0 0 0 2 endevent\r\n");
  lights->SetLights(6, 2);
  EXPECT_EQ(Written(*lights), "event l lights 0 s 1 2 endevent\r\n");

  auto none = ParseFirst("event l lights 0 s endevent");
  ASSERT_EQ(none.code, 0);
  none.item->MarkModified();
  EXPECT_EQ(Written(*none.item), "event l lights 0 s endevent\r\n");

  // A word that is neither a digit nor "endevent" ends the statement after it.
  auto odd = ParseFirst("event l lights 0 s 1 x endevent");
  EXPECT_EQ(odd.code, 0);
  EXPECT_EQ(As<SymLights>(odd.item)->lights, 1u);

  // Seventeen digits: the value keeps the last sixteen, the rebuilt text all of them.
  std::string text = "event l lights 0 s 3";
  for (int i = 0; i < 16; ++i) text += " 1";
  auto many = ParseFirst(text + " endevent");
  ASSERT_EQ(many.code, 0);
  EXPECT_EQ(As<SymLights>(many.item)->lights, 0x55555555u);
  many.item->MarkModified();
  EXPECT_EQ(Written(*many.item), text + " endevent\r\n");

  // Forty digits (more than the event keeps packed) are all written back, in their order.
  std::string longer = "event l lights 0 s";
  for (int i = 0; i < 40; ++i) longer += " " + std::to_string((i * 7 + 1) % 4);
  auto longest = ParseFirst(longer + " endevent");
  ASSERT_EQ(longest.code, 0);
  ASSERT_EQ(As<SymLights>(longest.item)->DigitCount(), 40);
  longest.item->MarkModified();
  EXPECT_EQ(Written(*longest.item), longer + " endevent\r\n");
  As<SymLights>(longest.item)->lights = 1;  // a tool's change: at most the sixteen the value holds
  EXPECT_EQ(Written(*longest.item), "event l lights 0 s 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 endevent\r\n");
}

TEST(SymEvent, MultipleNames) {
  auto r = ParseFirst("event e5 multiple 0 none ev1 ev2 endevent");
  ASSERT_EQ(r.code, 0);
  auto* m = As<SymMultiple>(r.item);
  EXPECT_EQ(m->NameList(), (std::vector<std::string>{"ev1", "ev2"}));
  EXPECT_EQ(m->NameCount(), 2);
  m->MarkModified();
  EXPECT_EQ(Written(*m), "event e5 multiple 0 none ev1 ev2 endevent\r\n");

  auto c = ParseFirst("event e5 multiple 0 none ev1\r\n// comment ev9\r\n ev2 endevent");
  ASSERT_EQ(c.code, 0);
  EXPECT_EQ(As<SymMultiple>(c.item)->NameList(), (std::vector<std::string>{"ev1", "ev2"}));

  // More names than the original's list of 20 held: all kept, all written back.
  std::string text = "event big multiple 0 none";
  for (int i = 0; i < 45; ++i) text += " ev" + std::to_string(i);
  text += " condition mc 1 * endevent";
  auto big = ParseFirst(text);
  ASSERT_EQ(big.code, 0);
  EXPECT_EQ(As<SymMultiple>(big.item)->NameCount(), 49);  // the condition words are names too
  big.item->MarkModified();
  EXPECT_EQ(Written(*big.item), text + "\r\n");

  std::string huge = "event huge multiple 0 none";
  for (int i = 0; i < 70000; ++i) huge += " e" + std::to_string(i);
  huge += " endevent";
  auto h = ParseFirst(huge);
  ASSERT_EQ(h.code, 0);
  h.item->MarkModified();
  EXPECT_EQ(Written(*h.item), huge + "\r\n");

  // A text that ends before "endevent" ends the read; the names read so far are kept, also
  // those before a comment line and after it.
  for (const char* cut : {"event e5 multiple 0 none ev1 ev2", "event e5 multiple 0 none ev1 // c\r\n ev2",
                          "event e5 multiple 0 none ev1\r\n// c\r\nev2 "}) {
    auto r = ParseFirst(cut);
    EXPECT_EQ(r.code, '=') << cut;
    EXPECT_EQ(As<SymMultiple>(r.item)->NameList(), (std::vector<std::string>{"ev1", "ev2"})) << cut;
  }

  auto inactive = ParseFirst("//event e5 multiple 0 none ev1 //endevent");
  EXPECT_EQ(inactive.code, 0);
  EXPECT_EQ(As<SymMultiple>(inactive.item)->NameList(), (std::vector<std::string>{"ev1"}));
}

// Digits around the sixteen the event keeps packed: read, rebuilt as read (with the comment on
// the line), then set by a tool and rebuilt from the value.
TEST(SymEvent, LightsDigitsAroundThePackedSixteen) {
  for (int n : {0, 1, 15, 16, 17, 33}) {
    std::string text = "event l lights 0 s";
    for (int i = 0; i < n; ++i) text += " " + std::to_string((i * 3 + 2) % 4);
    text += " endevent // c";
    auto r = ParseFirst(text);
    ASSERT_EQ(r.code, 0) << n;
    auto* l = As<SymLights>(r.item);
    ASSERT_EQ(l->DigitCount(), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(l->Digit(i), (i * 3 + 2) % 4) << n << ' ' << i;
    l->MarkModified();
    EXPECT_EQ(Written(*l), text + "\r\n") << n;
    EXPECT_EQ(Written(*l), text + "\r\n") << n;  // a second write walks the digits again
    l->SetLights(9, 3);
    EXPECT_EQ(l->DigitCount(), 3);
    EXPECT_EQ(Written(*l), "event l lights 0 s 0 2 1 endevent // c\r\n") << n;
    l->lights = 0x10000;  // a value with more digits than were set
    EXPECT_EQ(Written(*l), "event l lights 0 s 1 0 0 0 0 0 0 0 0 endevent // c\r\n") << n;
  }
}

// Names read from the text where they stand there as read, kept apart where comment lines cut
// them: the same list either way, before and after a change.
TEST(SymEvent, MultipleNamesAsReadOrKept) {
  struct Row {
    const char* text;
    const char* rebuilt;  // null: the text again
    std::vector<std::string> names;
  };
  const std::vector<Row> rows = {
      {"event e multiple 0 none a bb c endevent", nullptr, {"a", "bb", "c"}},
      {"event e multiple 0 none a;bb\tc\r\n d endevent", "event e multiple 0 none a bb c d endevent",
       {"a", "bb", "c", "d"}},
      {"event e multiple 0 none a // x\r\n bb endevent", "event e multiple 0 none a bb endevent", {"a", "bb"}},
      {"event e multiple 0 none endevent", nullptr, {}},
      {"//event e multiple 0 none a bb //endevent", "//event e multiple 0 none a bb endevent", {"a", "bb"}},
  };
  for (const Row& r : rows) {
    auto p = ParseFirst(r.text);
    ASSERT_EQ(p.code, 0) << r.text;
    auto* m = As<SymMultiple>(p.item);
    EXPECT_EQ(m->NameList(), r.names) << r.text;
    EXPECT_EQ(m->NameCount(), static_cast<int>(r.names.size())) << r.text;
    m->MarkModified();
    const std::string rebuilt = std::string(r.rebuilt ? r.rebuilt : r.text) + "\r\n";
    if (m->IsActive()) {
      EXPECT_EQ(Written(*m), rebuilt) << r.text;
    }
    m->SetActive(true);  // a commented statement switched on keeps its names
    EXPECT_EQ(m->NameList(), r.names) << r.text;
    m->EditNames();
    EXPECT_EQ(m->NameList(), r.names) << r.text;
    m->EditNames().push_back("z");
    EXPECT_EQ(m->NameCount(), static_cast<int>(r.names.size()) + 1) << r.text;
  }
}

// The names kept packed: changed one by one, emptied, and written back in their order.
TEST(SymEvent, MultipleNamesChanged) {
  auto r = ParseFirst("event e5 multiple 0 none ev1 ev2 ev3 endevent // c");
  ASSERT_EQ(r.code, 0);
  auto* m = As<SymMultiple>(r.item);
  m->EditNames().Set(1, "a_much_longer_event_name");
  m->MarkModified();
  EXPECT_EQ(Written(*m), "event e5 multiple 0 none ev1 a_much_longer_event_name ev3 endevent // c\r\n");
  EXPECT_EQ(m->NameCount(), 3);
  m->EditNames() = {"x"};
  EXPECT_EQ(Written(*m), "event e5 multiple 0 none x endevent // c\r\n");
  m->EditNames().clear();
  EXPECT_EQ(m->NameCount(), 0);
  EXPECT_EQ(Written(*m), "event e5 multiple 0 none endevent // c\r\n");
}

// The name and the target read back the same whether they are kept as places in the text or as
// words of their own (a word too long or too far for a place, a word a tool set, one set from
// the other), and a changed event is rebuilt from them.
TEST(SymEvent, NameAndTargetReadBackWhereverKept) {
  const std::string longName(300, 'n');
  struct Case {
    std::string text, name, target;
  };
  const Case cases[] = {
      {"event e1 switch 0 zw1 1 endevent", "e1", "zw1"},
      {"event " + longName + " switch 0 zw1 1 endevent", longName, "zw1"},
      {"event e3 switch 0" + std::string(70000, ' ') + "far 1 endevent", "e3", "far"},
  };
  for (const Case& c : cases) {
    auto r = ParseFirst(c.text);
    ASSERT_EQ(r.code, 0) << c.name.size();
    auto* e = As<SymSwitch>(r.item);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->EventName(), c.name);
    EXPECT_EQ(e->Target(), c.target);
    EXPECT_EQ(Written(*e), c.text);
    e->SetTarget("a_target_set_by_a_tool");
    EXPECT_EQ(e->EventName(), c.name);
    e->Rename(e->Target());  // a view into the words being replaced
    EXPECT_EQ(e->EventName(), "a_target_set_by_a_tool");
    e->SetTarget(e->EventName().substr(2, 6));
    EXPECT_EQ(e->Target(), "target");
    EXPECT_EQ(Written(*e), "event a_target_set_by_a_tool switch 0 target 1 endevent\r\n");
    e->SetTarget("");
    e->SetEventName("");
    EXPECT_EQ(e->EventName(), "");
    EXPECT_EQ(e->Target(), "");
  }
}

TEST(SymEvent, WritingKeepsTheSourceOrLeavesTheFile) {
  const std::string text = "event e7 switch 0 zw1 0 endevent  // c\r\n\r\nnext";
  auto r = ParseFirst(text);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Written(*r.item), text.substr(0, text.find("next")));

  auto* s = As<SymSwitch>(r.item);
  s->state = 1;
  s->delay = 2;
  s->SetState(1);
  EXPECT_EQ(Written(*s), "event e7 switch 2 zw1 1 endevent  // c\r\n");  // the blanks as read
  s->Rename("e9");
  EXPECT_EQ(s->Name(), "e9");
  EXPECT_EQ(Written(*s).substr(0, 16), "event e9 switch ");
  EXPECT_EQ(s->ToText(), "1 endevent\r\n\r\n");  // the generic text holds only the schema part

  s->MarkConverted();
  EXPECT_EQ(Written(*s), "");
  auto commented = ParseFirst("//event e8 switch 0 zw1 1 endevent");
  ASSERT_EQ(commented.code, 0);
  EXPECT_FALSE(commented.item->IsActive());
  EXPECT_EQ(Written(*commented.item), "");
}

TEST(SymEvent, PutValuesMovesWithItsScenery) {
  auto r = ParseFirst("event p putvalues 0 t 1 2 0 txt 1 2 endevent");
  ASSERT_EQ(r.code, 0);
  auto* p = As<SymPutValues>(r.item);
  p->Transform(SymTransform(1, 0, 0, 1, 90, 0));
  EXPECT_NEAR(p->position.x, 0, 1e-12);
  EXPECT_NEAR(p->position.z, 2, 1e-12);
  EXPECT_TRUE(p->IsModified());
  EXPECT_EQ(Written(*p), "event p putvalues 0 t 0 2 2 txt 1 2 endevent\r\n");
}

}  // namespace
