/*
 * Checks the smaller scenery statements by parsing short texts and comparing the items' fields and
 * what they write back. Reading goes through ParseFirst, whose result carries the item made, an
 * error code (0 for a complete read) and the position where reading stopped. An unchanged item
 * writes its source bytes. Once marked as modified it is rebuilt from its fields, so many tests
 * call MarkModified before comparing text with tidied spacing and rounded numbers. The remark and
 * error tests set up buffer positions by hand instead, because those items depend on the token
 * start and span that reading leaves behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "StatementTestSupport.h"
#include "scenery/Symevent.h"
#include "scenery/Symregistry.h"
#include "scenery/Symstatements.h"

namespace {

using symtest::ParseFirst;
using symtest::Written;

// Reads `text`, changes the statement (so it is rebuilt from its fields) and writes it.
std::string Rebuilt(std::string_view text, int expectedCode = 0) {
  // An unexpected code is reported but does not stop the helper, so the rebuilt text is still
  // compared. When no item was made, the placeholder text fails the caller's comparison instead of
  // dereferencing null.
  auto r = ParseFirst(text);
  EXPECT_EQ(r.code, expectedCode) << text;
  if (!r.item) return "<none>";
  r.item->MarkModified();
  return Written(*r.item);
}

// The words are pinned by position, so inserting or reordering entries in a table shows up here.
// An index of -1 answers the word ERROR.
TEST(SymStatements, KeywordTables) {
  EXPECT_EQ(KeywordAt(symwords::EventKinds, 0), "lights");
  EXPECT_EQ(KeywordAt(symwords::EventKinds, 15), "visible");
  EXPECT_EQ(KeywordAt(symwords::EventKinds, -1), "ERROR");
  EXPECT_EQ(KeywordAt(symwords::NodeKinds, 14), "sound");
  EXPECT_EQ(KeywordAt(symwords::TrackKinds, 15), "mountain");
  EXPECT_EQ(KeywordAt(symwords::Occupancy, 5), "connected");
  EXPECT_EQ(DefaultTextureExt, "TGA");
  EXPECT_EQ(DefaultPhysicsExt, "FIZ");
}

// The suffix is matched in capitals only and takes one underscore before it along: EN57_DUMB gives
// EN57, and 303EWRAK gives 303E. A name that is nothing but the suffix stays whole, while _DUMB
// comes out empty.
TEST(SymStatements, StripVehicleSuffix) {
  struct Case {
    const char* name;
    const char* base;
  };
  for (const Case& c : {Case{"EN57_DUMB", "EN57"}, Case{"SM42DUMB", "SM42"}, Case{"303EWRAK", "303E"},
                        Case{"DUMB", "DUMB"}, Case{"EN57_dumb", "EN57_dumb"}, Case{"_DUMB", ""},
                        Case{"WRAK", "WRAK"}, Case{"ET22", "ET22"}, Case{"", ""}}) {
    EXPECT_EQ(StripVehicleSuffix(c.name), c.base) << c.name;
  }
}

TEST(SymStatements, EveryKeywordCreatesItsClass) {
  struct Case {
    const char* keyword;
    int type;
    bool inComment;
  };
  // An incfile item is cast to SymDescription further down, yet it reports Unknown as its type, so
  // code that tells blocks apart by TypeId must expect that.
  const Case cases[] = {
      {"sky", symtype::Sky, false},
      {"time", symtype::Time, false},
      {"atmo", symtype::Atmo, false},
      {"light", symtype::Light, false},
      {"camera", symtype::Camera, false},
      {"FirstInit", symtype::FirstInit, false},
      {"description", symtype::Description, false},
      {"config", symtype::Config, false},
      {"rotate", symtype::Rotate, false},
      {"incfile", symtype::Unknown, true},
  };
  // The one-letter text only supplies a valid position; create is called directly and no statement
  // is read from it.
  SymBuffer buffer(nullptr, std::string_view("x"));
  SymPos pos = buffer.TextBegin();
  for (const Case& c : cases) {
    const SymStatementEntry* e = FindStatement(c.keyword);
    ASSERT_NE(e, nullptr) << c.keyword;
    EXPECT_EQ(e->inComment, c.inComment) << c.keyword;
    SymItem* item = e->create(buffer, buffer, pos, false);
    EXPECT_EQ(item->TypeId(), c.type) << c.keyword;
    EXPECT_EQ(item->Owner(), &buffer);
    // The test does not append the item to the buffer, so it frees the item itself.
    delete item;
  }
  EXPECT_NE(FindStatement("event"), nullptr);
  EXPECT_EQ(FindStatement("Sky"), nullptr);  // keywords are case-sensitive
  EXPECT_EQ(FindStatement("firstinit"), nullptr);
}

// The inherited constructors let CreateStatement build the class, and the inherited reading still
// ends at endsky. Only the overridden Name shows which class was made. The keyword is not taken
// out again afterwards, so other tests should not reuse it.
TEST(SymStatements, NewKeywordsPlugIn) {
  struct Custom : SymSky {
    using SymSky::SymSky;
    std::string Name() const override { return "custom"; }
  };
  RegisterStatement("customsky", CreateStatement<Custom>);
  auto r = ParseFirst("customsky a endsky");
  ASSERT_NE(r.item, nullptr);
  EXPECT_EQ(r.item->Name(), "custom");
  EXPECT_EQ(r.code, 0);
}

TEST(SymStatements, Atmo) {
  auto r = ParseFirst("atmo 0.423 0.702 1.0 1700 2000 0.70 0.80 0.9 endatmo");
  ASSERT_EQ(r.code, 0);
  auto* a = static_cast<SymAtmo*>(r.item);
  // Each colour part is scaled to 0..255 and rounded, with the first part in the lowest byte:
  // 0.423 * 255 = 107.865 gives 108, and 0.702 * 255 = 179.01 gives 179.
  EXPECT_EQ(a->colour1, 108u + 179u * 256 + 255u * 65536);
  EXPECT_EQ(a->distance1, 1700);
  EXPECT_EQ(a->distance2, 2000);
  EXPECT_EQ(a->lastValue, 0);
  // The value alone cannot tell an absent last number from a written 0, so the flag records
  // whether it was there.
  EXPECT_FALSE(a->hasLastValue);
  a->MarkModified();
  // Colours are written from their bytes, not from the text read: 108 / 255 gives 0.4235, and 0.70
  // was held as 179, which gives 0.702. A second rebuild would therefore keep these numbers.
  EXPECT_EQ(Written(*a), "atmo 0.4235 0.702 1 1700 2000 0.702 0.8 0.902 endatmo\r\n");

  auto full = ParseFirst("atmo 1 1 1 10 20 0 0 0 0.5 endatmo");
  ASSERT_EQ(full.code, 0);
  auto* b = static_cast<SymAtmo*>(full.item);
  EXPECT_EQ(b->lastValue, 0.5);
  b->MarkModified();
  EXPECT_EQ(Written(*b), "atmo 1 1 1 10 20 0 0 0 0.5 endatmo\r\n");
  // The optional ninth number is the last one allowed; a tenth stands where endatmo is expected
  // and fails the read.
  EXPECT_EQ(ParseFirst("atmo 1 1 1 10 20 0 0 0 0.5 0.6 endatmo").code, '=');
}

TEST(SymStatements, Camera) {
  auto r = ParseFirst("camera 1 2 3 0 90 0 endcamera");
  ASSERT_EQ(r.code, 0);
  auto* c = static_cast<SymCamera*>(r.item);
  // Without a seventh number the camera holds -1, which also serves as its name but is left out
  // when the statement is rebuilt.
  EXPECT_EQ(c->number, -1);
  EXPECT_EQ(c->placement.b, 90);
  EXPECT_EQ(c->Name(), "-1");
  c->MarkModified();
  EXPECT_EQ(Written(*c), "camera 1 2 3 0 90 0 endcamera\r\n");  // the placement stays

  auto n = ParseFirst("camera 1 2 3 0 90 0 4 endcamera");
  ASSERT_EQ(n.code, 0);
  EXPECT_EQ(static_cast<SymCamera*>(n.item)->number, 4);
  EXPECT_EQ(n.item->Name(), "4");
  n.item->MarkModified();
  EXPECT_EQ(Written(*n.item), "camera 1 2 3 0 90 0 4 endcamera\r\n");
  // Five numbers leave the placement incomplete, so meeting the closing word there is an error,
  // unlike a missing camera number.
  EXPECT_EQ(ParseFirst("camera 1 2 3 0 90 endcamera").code, '6');
}

TEST(SymStatements, SimpleStatementsRebuild) {
  struct Case {
    const char* text;
    const char* rebuilt;
  };
  // Spaces between words collapse to one, but the count of line breaks after the statement is
  // kept, and a statement with none gets one. The light's 0.5 becomes byte 128 and is written as
  // 0.502. The rotate row stops at its line end and leaves the following sky unread.
  const Case cases[] = {
      {"time 12 00 x endtime", "time 12 00 x endtime\r\n"},
      {"light 1 2 3 1 1 1 0.5 0.5 0.5 0 0 0 endlight",
       "light 1 2 3 1 1 1 0.502 0.502 0.502 0 0 0 endlight\r\n"},
      {"rotate 0 90 0\r\nsky", "rotate 0 90 0\r\n"},
      {"FirstInit // start\r\n\r\nx", "FirstInit // start\r\n\r\n"},
      {"sky  a  endsky\r\n\r\n\r\nx", "sky a endsky\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Rebuilt(c.text), c.rebuilt) << c.text;
  auto r = ParseFirst("FirstInit // start\r\nx");
  EXPECT_EQ(r.item->Trailing(), "// start");
  EXPECT_EQ(r.item->Name(), "FirstInit");
  EXPECT_EQ(r.item->Category(), 4);
}

TEST(SymStatements, WordBlocksKeepTheirWords) {
  auto r = ParseFirst("description Any words here enddescription // note\r\nnext");
  ASSERT_EQ(r.code, 0);
  auto* d = static_cast<SymDescription*>(r.item);
  EXPECT_EQ(d->Trailing(), "// note");
  // Neither the keyword, the closing word nor the note after it counts among the words; the note
  // is held as trailing text.
  EXPECT_EQ(d->words, (std::vector<std::string>{"Any", "words", "here"}));
  d->MarkModified();
  EXPECT_EQ(Written(*d), "description Any words here enddescription // note\r\n");

  // Lines and comment lines inside stay where they were; the closing word keeps its case.
  const char* multi = "config\r\n  a b\r\n  // c d\r\n EndConfig\r\nx";
  // Indentation is lost in the rebuild because the block holds words and line breaks, not the
  // spaces between them.
  EXPECT_EQ(Rebuilt(multi), "config\r\na b\r\n// c d\r\nEndConfig\r\n");
  EXPECT_EQ(Rebuilt("incfile x.inc 1 2 end"), "incfile x.inc 1 2 end\r\n");
  // An incfile block is closed by a plain end, as in the line above; without it a live block is
  // incomplete.
  EXPECT_EQ(ParseFirst("incfile x.inc").code, 'E');

  auto cut = ParseFirst("description never closed");
  EXPECT_EQ(cut.code, 'E');  // the end of the text ends the read

  auto inactive = ParseFirst("//config a b endconfig");
  ASSERT_EQ(inactive.code, 0);
  EXPECT_FALSE(inactive.item->IsActive());
  inactive.item->MarkModified();
  // The rebuilt text must keep its comment mark, or a disabled block would come alive on the next
  // read.
  EXPECT_EQ(Written(*inactive.item), "//config a b endconfig\r\n");
  auto lines = ParseFirst("//incfile x.inc\r\n//1 2\r\n// end\r\nsky a endsky");
  ASSERT_EQ(lines.code, 0);
  // The marks that open each commented line are not words, but the line breaks are. The rebuild
  // needs those breaks to know where to put a mark again, giving three commented lines here.
  EXPECT_EQ(static_cast<SymDescription*>(lines.item)->words,
            (std::vector<std::string>{"x.inc", "\n", "1", "2", "\n"}));
  lines.item->MarkModified();
  EXPECT_EQ(Written(*lines.item), "//incfile x.inc\r\n//1 2\r\n//end\r\n");
}

TEST(SymStatements, WordsAfterACommentInABlockStayLiveWhenRebuilt) {
  // A comment word runs to a carriage return as well as to a line feed; what follows a lone
  // carriage return is read as words, so a rebuilt block puts it on a line of its own instead of
  // inside the comment (where the closing word would be lost).
  const std::string rebuilt = Rebuilt("description a // c\rb enddescription\r\nnext");
  EXPECT_EQ(rebuilt, "description a // c\r\nb enddescription\r\n");
  // Reading the rebuilt text again shows that b is still a live word; the line break put in before
  // it now counts as a word too.
  auto again = ParseFirst(rebuilt + "next");
  ASSERT_EQ(again.code, 0);
  EXPECT_EQ(static_cast<SymDescription*>(again.item)->words,
            (std::vector<std::string>{"a", "// c", "\n", "b"}));
}

TEST(SymStatements, ACommentedBlockEndsWithItsComment) {
  // A block commented out without its closing word ends where the comment ends: the live
  // statements after it are read as statements, not swallowed into the comment (where a rebuild
  // would comment them out and a conversion would drop them).
  auto r = ParseFirst("//incfile x.inc 1\r\n//2\r\n\r\nsky a endsky\r\nend");
  ASSERT_EQ(r.code, 0);
  auto* d = static_cast<SymDescription*>(r.item);
  EXPECT_FALSE(d->IsActive());
  EXPECT_EQ(d->words, (std::vector<std::string>{"x.inc", "1", "\n", "2"}));
  // The break that ends the comment and the blank line after it belong to the statement's line
  // breaks, which is why no break follows "2" in the words above.
  EXPECT_EQ(d->LineBreaks(), 2);
  EXPECT_EQ(std::string(r.pos, 3), "sky");
  EXPECT_EQ(Written(*d), "//incfile x.inc 1\r\n//2\r\n\r\n");
  d->MarkModified();
  // The rebuild supplies the missing closing word inside the comment, after the last word, so the
  // next read finds a closed block.
  EXPECT_EQ(Written(*d), "//incfile x.inc 1\r\n//2 end\r\n\r\n");

  // At the end of the text a commented block is complete too; a live one is not.
  EXPECT_EQ(ParseFirst("//incfile x.inc 1 2").code, 0);
  EXPECT_EQ(ParseFirst("//incfile x.inc 1 2\r\n").code, 0);
  EXPECT_EQ(ParseFirst("incfile x.inc 1 2\r\n").code, 'E');

  // Load splits a whole text into items through the statement parser, so one has to be in place
  // before this part runs.
  ASSERT_TRUE(StatementParser()) << "no statement parser in this build";
  const std::string text = "//incfile x.inc 1 2\r\nsky a endsky\r\ntime 1 2 3 endtime\r\nwords END\r\n";
  SymBuffer file(nullptr, text);
  file.Load();
  std::vector<int> types;
  for (SymItem* c = file.firstChild; c; c = c->Next()) types.push_back(c->TypeId());
  // The stray words on the last line may add items of their own, so only a minimum is required; it
  // guards the three indexed checks that follow.
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(types[0], symtype::Unknown);
  EXPECT_EQ(types[1], symtype::Sky);
  EXPECT_EQ(types[2], symtype::Time);
  SymStringStream out;
  file.WriteChildren(out);
  EXPECT_EQ(out.text, text);
}

TEST(SymStatements, RemarksCollectCommentLines) {
  SymBuffer buffer(nullptr, std::string_view("// one\r\n// two\r\nsky"));
  buffer.StartReading();
  SymPos pos = buffer.TextBegin();
  auto* remark = new SymRemark(&buffer);
  remark->SetSource(&buffer);  // the parser gives every statement its buffer
  buffer.Append(remark);
  SymItem* made = nullptr;
  EXPECT_TRUE(remark->TakeCommentLine(buffer, "*", pos, made));
  EXPECT_EQ(remark->Comment(), "// one");
  std::string token;
  // NextToken moves the position past the comment it finds, so the position is set back to the
  // token's start before the remark takes that line.
  buffer.NextToken(pos, token);
  pos = buffer.TokenStart();
  EXPECT_TRUE(remark->TakeCommentLine(buffer, "+", pos, made));
  EXPECT_EQ(remark->Comment(), "// one\r\n// two");
  // The mark decides what happens to the line: "*" starts the comment, "+" adds a line to it, and
  // "?" is accepted but leaves the text as it was.
  EXPECT_TRUE(remark->TakeCommentLine(buffer, "?", pos, made));
  EXPECT_EQ(remark->Comment(), "// one\r\n// two");
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(remark->Text(), "// one\r\n// two");

  // Unchanged: its source bytes. Changed: its text and its line breaks (none runs on).
  remark->SetSpanBegin(buffer.TextBegin());
  // Each comment line is 6 characters plus its two-character line end, so 16 covers both lines.
  remark->SetSpanEnd(buffer.TextBegin() + 16);
  EXPECT_EQ(Written(*remark), "// one\r\n// two\r\n");
  // Setting the state makes the remark write from its own text followed by that many line breaks:
  // none for 0, two for 2.
  remark->SetState(0);
  EXPECT_EQ(Written(*remark), "// one\r\n// two");
  remark->SetState(2);
  EXPECT_EQ(Written(*remark), "// one\r\n// two\r\n\r\n");
  // A converted remark writes nothing, although it still has both a text and a source span.
  remark->MarkConverted();
  EXPECT_EQ(Written(*remark), "");
  SymRemark empty(nullptr);
  empty.MarkModified();
  EXPECT_EQ(Written(empty), "");
}

TEST(SymStatements, ErrorItemsKeepTheUnreadableText) {
  const std::string text = "sky cloudy endtime\r\nnext";
  SymBuffer buffer(nullptr, text);
  buffer.StartReading();
  SymPos pos = buffer.TextBegin() + 11;  // at "endtime"
  auto* error = new SymError(&buffer, '=', pos);
  buffer.Append(error);
  // The token start marks where the failed statement began. Parse takes it as the start of the
  // error's span and then moves it on to the place of the failure, so it must be set before the
  // call.
  buffer.SetTokenStart(buffer.TextBegin());
  buffer.line = 7;
  EXPECT_EQ(error->Parse(&buffer, pos, false), '=');
  EXPECT_EQ(error->line, 7);
  EXPECT_EQ(error->SpanBegin(), buffer.TextBegin());
  EXPECT_EQ(buffer.TokenStart(), buffer.TextBegin() + 11);
  EXPECT_EQ(error->Check(), '=');
  EXPECT_EQ(error->ErrorCode(), '=');
  EXPECT_EQ(error->TypeId(), symtype::Error);
  // Part 1 runs from the span's start to the failure, 11 characters here. Part 2 runs from the
  // failure to the span's end and answers "?" until that end is set.
  EXPECT_EQ(error->Text(1), "sky cloudy ");
  EXPECT_EQ(error->Text(2), "?");  // no end yet
  SymItem* made = nullptr;
  error->TakeCommentLine(buffer, "*", pos, made);
  // The end is set at the next statement, so the span takes in the line break. Part 2 shows that
  // break, while part 0 is the offending word alone.
  error->SetSpanEnd(buffer.TextBegin() + text.find("next"));
  EXPECT_EQ(error->Text(0), "endtime");
  EXPECT_EQ(error->Text(2), "endtime\r\n");
  EXPECT_EQ(error->Text(3), "=");
  // Written back whole, also when something marked it changed: it has no fields to rebuild from.
  EXPECT_EQ(Written(*error), "sky cloudy endtime\r\n");
  error->MarkModified();
  EXPECT_EQ(Written(*error), "sky cloudy endtime\r\n");

  // With no buffer and no position there is no text to quote, so the parts answer "?", but the
  // code given at construction is still reported.
  SymError bare(nullptr, 'E', nullptr);
  EXPECT_EQ(bare.Text(1), "?");
  EXPECT_EQ(bare.Text(2), "?");
  EXPECT_EQ(bare.Check(), 'E');
}

}  // namespace
