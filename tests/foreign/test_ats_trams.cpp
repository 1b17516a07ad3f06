// The tram catalogue of an ATS 2009 root and the tram page's sums without its window: the parts of
// a model path, the countries, the consist a picture shows, and the bogies placed on a segment.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <limits>
#include <string>
#include <vector>

#include "foreign/Ats2009.h"
#include "foreign/AtsTramsList.h"
#include "support/TestSupport.h"

using foreign::AtsMap;
using foreign::AtsTram;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace fs = std::filesystem;

namespace {

// A map set of `count` trams whose "trams.txt" holds `lines`.
void TramsWithModels(AtsMap& map, int count, const std::string& lines) {
  ScratchDir folder;
  WriteFile(folder / "tram.dat", std::string(foreign::AtsTrams::kFileBytes, '\0'));
  WriteFile(folder / "trams.txt", lines);
  ASSERT_TRUE(map.trams.LoadFromFolder(folder.path()));
  map.SetTramCount(count);
}

void LinkTram(AtsMap& map, int tram, int a, int b) {
  map.trams.Data().trams[tram].words[AtsTram::kLinkA] = a;
  map.trams.Data().trams[tram].words[AtsTram::kLinkB] = b;
}

void WriteTramPicture(const fs::path& file, int width, int height) {
  fs::create_directories(file.parent_path());
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 30, 30));
  ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPG"));
}

}  // namespace

TEST(AtsTramPath, PartsOfTheModelPath) {
  AtsMap map;
  const std::string longLine(10000, 'x');
  TramsWithModels(map, 6,
                  "data\\trams\\Poland0000\\Gdansk0000\\y2006\\t1250.txt\r\n"
                  "data/trams//USA0000/Boston/y1999/pcc.txt\r\n"
                  "\r\n"
                  "....\r\n" +
                      longLine + "\r\n");
  const struct {
    int tram;
    const char* parts[4];
  } cases[] = {
      {0, {"Poland", "Gdansk", "2006", "T1250"}},
      {1, {"USA", "Boston", "1999", "PCC"}},
      {2, {"", "", "", ""}},
      {3, {"", "", "", ""}},
      {4, {"", "", "", ""}},
      // No line in "trams.txt": the default path.
      {5, {"Poland", "Gdansk", "2006", "T1250"}},
      {6, {"Poland", "Gdansk", "2006", "T1250"}},
      // Beyond the count.
      {7, {"", "", "", ""}},
      {-1, {"", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tram);
    for (int part = 2; part <= 5; ++part) EXPECT_EQ(map.TramPathPart(c.tram, part), c.parts[part - 2]) << part;
  }
  EXPECT_EQ(map.TramPathPart(1, -1), "data\\trams\\USA0000\\Boston\\y1999\\pcc.txt");
  EXPECT_EQ(map.TramPathPart(4, -1), longLine);
  // "usa" and "gop" in any case become the short names.
  TramsWithModels(map, 1, "data\\trams\\usa0000\\gop0000000\\y2002\\n____.txt\r\n");
  EXPECT_EQ(map.TramPathPart(0, 2), "USA");
  EXPECT_EQ(map.TramPathPart(0, 3), "GOP");
  EXPECT_EQ(map.TramPathPart(0, 5), "N____");
}

// The catalogue: three folder levels below "data\trams\" ("." names and links out of the root
// left out), a picture beside a model when it decodes within the limit, the countries of both.
TEST(AtsTramsList, ScansModelsAndPictures) {
  ScratchDir root;
  testing_support::WorkingDir cwd(root.path());
  const fs::path trams = root / "data/trams";
  WriteFile(trams / "Poland0000/Gdansk0000/y2006/t1250.txt", "t1250");
  WriteTramPicture(trams / "Poland0000/Gdansk0000/y2006/t1250.jpg", 12, 4);
  WriteFile(trams / "Poland0000/Gdansk0000/y2006/t1251.txt", "t1251");
  WriteFile(trams / "Poland0000/Gdansk0000/y2006/t1251.jpg", "no picture");
  WriteFile(trams / "Poland0000/Krakow0000/y1970/n.txt", "n");
  WriteTramPicture(trams / "Poland0000/Krakow0000/y1970/n.jpg", 20000, 1);
  WriteFile(trams / "usa0000/Boston0000/y1999/pcc.txt", "pcc");
  WriteFile(trams / "usa0000/Boston0000/y1999/notes.doc", "");
  WriteFile(trams / "usa0000/Boston0000/pcc.txt", "too shallow");
  WriteFile(trams / ".hidden/a/b/c.txt", "");
  WriteFile(trams / "Poland0000/.old/y1/x.txt", "");
  ScratchDir outside;
  WriteFile(outside / "a/b/out.txt", "");
  fs::create_directory_symlink(outside.path(), trams / "Linked0000");
  fs::create_directory_symlink(trams / "Poland0000", trams / "Inside0000");

  foreign::AtsTramsList list;
  EXPECT_EQ(list.Models, (std::vector<std::string>{
                             "data\\trams\\Inside0000\\Gdansk0000\\y2006\\t1250.txt",
                             "data\\trams\\Inside0000\\Gdansk0000\\y2006\\t1251.txt",
                             "data\\trams\\Inside0000\\Krakow0000\\y1970\\n.txt",
                             "data\\trams\\Poland0000\\Gdansk0000\\y2006\\t1250.txt",
                             "data\\trams\\Poland0000\\Gdansk0000\\y2006\\t1251.txt",
                             "data\\trams\\Poland0000\\Krakow0000\\y1970\\n.txt",
                             "data\\trams\\usa0000\\Boston0000\\y1999\\pcc.txt",
                         }));
  ASSERT_EQ(list.Pictures.size(), 2u);
  const foreign::AtsTramsList::Picture* p = list.PictureOf("DATA\\TRAMS\\POLAND0000\\Gdansk0000\\y2006\\t1250.txt");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->image.size(), QSize(12, 4));
  EXPECT_EQ(list.PictureOf("data\\trams\\usa0000\\Boston0000\\y1999\\pcc.txt"), nullptr);
  std::vector<std::string> countries{"old"};
  list.FillCountries(countries);
  EXPECT_EQ(countries, (std::vector<std::string>{"Inside", "Poland", "USA"}));
  EXPECT_EQ(foreign::AtsTramsList::NormaliseCountry("usa"), "USA");
  EXPECT_EQ(foreign::AtsTramsList::NormaliseCountry("POLAND"), "Poland");
  EXPECT_EQ(foreign::AtsTramsList::NormaliseCountry(""), "");

  // A root without "data\trams" has no models.
  ScratchDir empty;
  testing_support::WorkingDir emptyCwd(empty.path());
  EXPECT_TRUE(foreign::AtsTramsList().Models.empty());
}

// The consist of a tram: back along A to the first, then along B; mutual A links draw nothing;
// cycles end; links outside the count draw nothing beyond.
TEST(AtsConsist, WalksTheLinksAndStops) {
  AtsMap map;
  map.SetTramCount(12);
  for (int t = 0; t < 12; ++t) LinkTram(map, t, -1, -1);
  // 0 - 1 - 2, a consist of three.
  LinkTram(map, 0, -1, 1), LinkTram(map, 1, 0, 2), LinkTram(map, 2, 1, -1);
  // 3 and 4 name each other by A.
  LinkTram(map, 3, 4, -1), LinkTram(map, 4, 3, -1);
  // 5 - 6 and back along B: a cycle.
  LinkTram(map, 5, -1, 6), LinkTram(map, 6, 5, 5);
  // 7: a B link far outside, 8: an A link far outside, 9: links below -1.
  LinkTram(map, 7, -1, 5000), LinkTram(map, 8, 5000, -1), LinkTram(map, 9, -7, -7);
  // 10 and 11 name each other by A, 11 itself by B.
  LinkTram(map, 10, 11, -1), LinkTram(map, 11, 10, 11);
  const struct {
    int tram;
    std::vector<int> drawn;
  } cases[] = {
      {0, {0, 1, 2}}, {1, {0, 1, 2}}, {2, {0, 1, 2}}, {3, {}}, {4, {}}, {5, {5, 6}}, {6, {5, 6}},
      {7, {7}},       {8, {}},        {9, {9}},       {10, {}}, {12, {}}, {-1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tram);
    EXPECT_EQ(foreign::AtsConsist(map.trams, c.tram), c.drawn);
  }
  // A longer cycle along A ends too.
  LinkTram(map, 0, 2, 1);
  EXPECT_EQ(foreign::AtsConsist(map.trams, 1), std::vector<int>{});
}

// Bogies stand their distances from vertex S towards S + 1; the angle is the segment's, 0 north
// and 180 south; a polyline or segment outside the set places nothing.
TEST(AtsBogies, StandOnTheirSegment) {
  foreign::AtsKomplet lines;
  lines.AllocatePolylines(3);
  auto vertices = [&](int p, std::initializer_list<std::pair<float, float>> points) {
    lines.polylines[size_t(p)].vertexCount = int32_t(points.size());
    int k = 0;
    for (const auto& [x, y] : points) lines.polylines[size_t(p)].vertices[k].x = x, lines.polylines[size_t(p)].vertices[k++].y = y;
  };
  vertices(1, {{5, 0}, {5, 100}, {5, 50}});
  vertices(2, {{0, 0}, {30, 40}});
  AtsTram tram{};
  auto place = [&](int p, int s, float d1, float d2) {
    tram.words[AtsTram::kPolyline] = p, tram.words[AtsTram::kSegment] = s;
    tram.SetFloat(AtsTram::kDistance, d1), tram.SetFloat(AtsTram::kDistance + 1, d2);
    return foreign::PlaceAtsBogies(lines, tram);
  };
  ASSERT_TRUE(place(1, 0, 10, 25));
  EXPECT_FLOAT_EQ(tram.Float(AtsTram::kBogieX), 5);
  EXPECT_FLOAT_EQ(tram.Float(AtsTram::kBogieY), 10);
  EXPECT_FLOAT_EQ(tram.Float(AtsTram::kBogieX + 1), 5);
  EXPECT_FLOAT_EQ(tram.Float(AtsTram::kBogieY + 1), 25);
  EXPECT_EQ(tram.Float(AtsTram::kAngle), 0.0f);
  EXPECT_EQ(tram.Float(AtsTram::kAngle + 1), 0.0f);
  ASSERT_TRUE(place(1, 1, 10, 20));
  EXPECT_FLOAT_EQ(tram.Float(AtsTram::kBogieY + 1), 80);
  EXPECT_FLOAT_EQ(tram.Float(AtsTram::kAngle), 180);
  ASSERT_TRUE(place(2, 0, 5, 10));
  EXPECT_FLOAT_EQ(tram.Float(AtsTram::kBogieX), 3);
  EXPECT_FLOAT_EQ(tram.Float(AtsTram::kBogieY + 1), 8);
  EXPECT_NEAR(tram.Float(AtsTram::kAngle), 360 - 36.8699, 1e-3);

  const AtsTram before = tram;
  for (const auto& [p, s] : std::initializer_list<std::pair<int, int>>{{3, 0}, {-1, 0}, {1, 2}, {1, -1}, {0, 0}}) {
    SCOPED_TRACE(p * 10 + s);
    EXPECT_FALSE(place(p, s, 1, 2));
    EXPECT_EQ(tram.Float(AtsTram::kBogieX), before.Float(AtsTram::kBogieX));
  }
  // A distance that is no number places the bogie at no number, but nothing breaks.
  ASSERT_TRUE(place(1, 0, std::numeric_limits<float>::quiet_NaN(), 1));
  EXPECT_TRUE(std::isnan(tram.Float(AtsTram::kBogieY)));
}
