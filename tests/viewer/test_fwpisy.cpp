// The entry form "Wpis": rows made from an entry's parameter schema, the height rule of its first
// statement line, and the form over a real track of a loaded scenery.
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>

#include "ViewerTestSupport.h"
#include "platform/Text1250.h"
#include "scenery/Symschema.h"
#include "scenery/Symtrack.h"
#include "viewer/Fwpisy.h"

namespace {

// An entry whose schema is the codes of a text, each bound to a member of the right type.
class CodedEntry : public SymItem {
 public:
  explicit CodedEntry(std::string codes) : SymItem(nullptr), codes_(std::move(codes)) {}
  char ParamSchema(int& index, SymField& field, int& aux) override {
    if (index < 0 || index >= static_cast<int>(codes_.size())) return '^';
    const char code = codes_[static_cast<size_t>(index)];
    switch (code) {
      case '1':
        field.Set(colour);
        break;
      case '3':
        field.Set(point);
        break;
      case 'B':
        field.Set(byte);
        break;
      case 'D':
      case 'P':
        field.Set(real);
        break;
      case 'I':
        field.Set(whole);
        break;
      case 'W':
        field.Set(word);
        break;
      case 'X':
        field.Set(texture);
        break;
      default:
        break;
    }
    return code;
  }
  uint32_t colour = 0x0080FF;  // red 255, green 128, blue 0
  SymPoint point{1.23456, -2, 0.5};
  uint8_t byte = 200;
  double real = 0.123456789;
  int32_t whole = 300;
  int16_t word = -5;
  SymTexture texture;

 private:
  std::string codes_;
};

std::vector<std::string> Fields(const viewer::EntryRow& row) { return row.fields; }

}  // namespace

TEST(EntryForm, EachCodeMakesItsRow) {
  CodedEntry entry("13BDIPWXY@;I");
  const viewer::EntryRows made = viewer::EntryFormRows(entry);
  EXPECT_TRUE(made.lineEnded);
  ASSERT_EQ(made.rows.size(), 9u);  // '@' makes no row; the walk stops at ';'
  EXPECT_EQ(plat::Utf8FromCp1250(made.rows[0].title), "Kolor ułamkowy");
  EXPECT_EQ(Fields(made.rows[0]), (std::vector<std::string>{"1", "0.502", "0"}));
  EXPECT_TRUE(made.rows[0].colour);
  EXPECT_EQ(Fields(made.rows[1]), (std::vector<std::string>{"1.2346", "-2", "0.5"}));
  EXPECT_EQ(Fields(made.rows[2]), (std::vector<std::string>{"200"}));
  EXPECT_EQ(Fields(made.rows[3]), (std::vector<std::string>{"0.1235"}));
  EXPECT_EQ(Fields(made.rows[4]), (std::vector<std::string>{"300"}));  // the whole integer
  EXPECT_EQ(Fields(made.rows[5]), (std::vector<std::string>{"0.12345679"}));
  EXPECT_EQ(Fields(made.rows[6]), (std::vector<std::string>{"-5"}));
  EXPECT_EQ(Fields(made.rows[7]), (std::vector<std::string>{"none"}));
  EXPECT_EQ(made.rows[8].title, "Typ odcinka");
  EXPECT_TRUE(made.rows[8].fields.empty());
}

TEST(EntryForm, HeightIsCappedAndKeptWithoutALineEnd) {
  TFWpisy form;
  CodedEntry twelve("IIIIIIIIIIII=");
  form.EditEntry(&twelve);
  EXPECT_EQ(form.RowsHeight, 12 * 49);
  EXPECT_EQ(form.height(), 580);
  CodedEntry two("II;");
  form.EditEntry(&two);
  EXPECT_EQ(form.findChildren<QGroupBox*>().size(), 2);  // the first entry's rows are gone
  EXPECT_EQ(form.height(), 98);
  CodedEntry open("III^");
  form.EditEntry(&open);
  EXPECT_EQ(form.height(), 98);  // no end of line: the height of the previous use stays
  EXPECT_EQ(form.findChildren<QGroupBox*>().size(), 3);
  CodedEntry unknown("?|~^");
  form.EditEntry(&unknown);
  EXPECT_TRUE(form.findChildren<QGroupBox*>().empty());
}

class EntryFormScenery : public SceneryFixture {};

TEST_F(EntryFormScenery, TrackShowsTheValuesOfItsFirstLine) {
  Load(
      "node -1 0 t1 track normal 100 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
      "0 0 0 0 0 0 0 0 0 0 -100 0 0 0 0 endtrack\n");
  auto* track = First<SymTrack>(symtype::Track);
  ASSERT_NE(track, nullptr);
  const viewer::EntryRows made = viewer::EntryFormRows(*track);
  ASSERT_FALSE(made.rows.empty());
  bool sawLength = false;
  for (const auto& row : made.rows)
    for (const auto& f : row.fields) sawLength |= (f == "100");
  EXPECT_TRUE(sawLength);
  TFWpisy form;
  form.EditEntry(track);
  EXPECT_EQ(form.findChildren<QGroupBox*>().size(), static_cast<int>(made.rows.size()));
  for (QLineEdit* field : form.findChildren<QLineEdit*>()) EXPECT_TRUE(field->isReadOnly());
}

TEST_F(EntryFormScenery, ModelShowsItsPositionAndAngle) {
  // The numbers of small statements are kept in 4 bytes: the rows read them as the writer does.
  Load("node 1000 0 m1 model 4629.03 73.317 -3061.4 215.877 dom.t3d none endmodel\n");
  auto* model = First<SymItem>(symtype::Model);
  ASSERT_NE(model, nullptr);
  const viewer::EntryRows made = viewer::EntryFormRows(*model);
  ASSERT_GE(made.rows.size(), 2u);
  EXPECT_EQ(Fields(made.rows[0]), (std::vector<std::string>{"4629.03", "73.317", "-3061.4"}));
  EXPECT_EQ(Fields(made.rows[1]), (std::vector<std::string>{"215.877"}));
}
