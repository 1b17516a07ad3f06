/*
 * Builds shapefiles byte by byte, writes them to a scratch folder and checks what TShapeFile makes
 * of them. Content lays out one record from a Shape and ShapeFile puts the headers around such
 * records; the tests load the result and compare records, parts and points, before or after
 * Project. Damaged variants are cut or patched from one good file at byte offsets, so they depend
 * on the layout Content writes. The last test reads a file written by shapelib's tools instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/Puwg.h"
#include "common/Srtm.h"
#include "support/TestSupport.h"

using testing_support::RunAndCapture;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

void Be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += char(v >> (8 * i));
}
void Le32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}
// Copies the host's own bytes, which are in the file's order on a little-endian machine.
void LeDouble(std::string& s, double v) {
  char b[8];
  std::memcpy(b, &v, 8);
  s.append(b, 8);
}

struct Shape {
  int type = 15;
  std::vector<int> parts;
  std::vector<MapPoint> points;
};

// The content of a record as the shapefile description lays it out; Z and M ranges follow.
std::string Content(const Shape& s) {
  // Offsets within the content: type 0, box 4, part count 36, point count 40, part starts 44, then
  // the points. The damaged cases below patch these places, so moving a field means changing them
  // too.
  std::string c;
  Le32(c, uint32_t(s.type));
  for (int i = 0; i < 4; ++i) LeDouble(c, 0);
  Le32(c, uint32_t(s.parts.size()));
  Le32(c, uint32_t(s.points.size()));
  for (int p : s.parts) Le32(c, uint32_t(p));
  for (const MapPoint& p : s.points) LeDouble(c, p.x), LeDouble(c, p.y);
  for (size_t i = 0; i < 2 + s.points.size(); ++i) LeDouble(c, 0);  // Z range and values
  return c;
}

std::string ShapeFile(const std::vector<std::string>& contents) {
  std::string body;
  int n = 1;
  for (const std::string& c : contents) {
    Be32(body, uint32_t(n++));
    // Lengths count 16-bit words: the 308 bytes of a two-part square are written as 154.
    Be32(body, uint32_t(c.size() / 2));
    body += c;
  }
  std::string head;
  Be32(head, 9994);
  head.append(20, '\0');
  Be32(head, uint32_t((100 + body.size()) / 2));
  Le32(head, 1000);
  Le32(head, 15);
  head.append(100 - head.size(), '\0');
  return head + body;
}

Shape Square(double x, double y, int parts = 1) {
  Shape s;
  for (int p = 0; p < parts; ++p) {
    // Taken before the part's points are added, so two parts start at 0 and 5: each has five
    // points, the first repeated to close the ring.
    s.parts.push_back(int(s.points.size()));
    double d = 0.01 * (p + 1);
    for (auto [dx, dy] : {std::pair{0.0, 0.0}, {d, 0.0}, {d, d}, {0.0, d}, {0.0, 0.0}})
      s.points.push_back({x + dx, y + dy});
  }
  return s;
}

}  // namespace

TEST(ShapeFile, ReadsPolygonZRecords) {
  ScratchDir dir;
  Shape two = Square(19.0, 52.0, 2);
  Shape polygon = Square(20.0, 53.0);
  // The layout stays the same and the file header still says 15, so the record's own type has to
  // decide.
  polygon.type = 5;
  WriteFile(dir / "a.shp", ShapeFile({Content(two), Content(polygon)}));
  TShapeFile f;
  ASSERT_TRUE(f.Load(dir / "a.shp"));
  ASSERT_EQ(f.RecordCount(), 2);
  const ShapeRecord* r = f.RecordAt(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->PartCount(), 2);
  EXPECT_EQ(r->PointCount(), 10);
  EXPECT_EQ(r->PartStart(0), 0);
  EXPECT_EQ(r->PartStart(1), 5);
  EXPECT_EQ(r->PartStart(2), 0);
  for (int i = 0; i < 10; ++i) {
    auto p = r->Point(i);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, two.points[size_t(i)].x);
    EXPECT_EQ(p->y, two.points[size_t(i)].y);
  }
  EXPECT_FALSE(r->Point(10));
  EXPECT_FALSE(r->Point(-1));
  // Another shape type is indexed but reads as empty.
  EXPECT_EQ(f.RecordAt(1)->PartCount(), 0);
  EXPECT_EQ(f.RecordAt(1)->PointCount(), 0);
  EXPECT_FALSE(f.RecordAt(1)->Point(0));
  EXPECT_EQ(f.RecordAt(2), nullptr);
  EXPECT_EQ(f.RecordAt(-1), nullptr);
  EXPECT_FALSE(f.Load(dir / "missing.shp"));
  // A failed load also drops the records of the file loaded before.
  EXPECT_EQ(f.RecordCount(), 0);
}

TEST(ShapeFile, ProjectsEveryRecord) {
  ScratchDir dir;
  WriteFile(dir / "a.shp", ShapeFile({Content(Square(19.0, 52.0)), Content(Square(19.5, 52.5)),
                                      Content(Square(20.0, 53.0))}));
  TShapeFile f;
  ASSERT_TRUE(f.Load(dir / "a.shp"));
  f.Project();
  for (int i = 0; i < 3; ++i) {
    MapPoint want{19.0 + 0.5 * i, 52.0 + 0.5 * i};
    LatLonToPuwg(want);
    auto p = f.RecordAt(i)->Point(0);
    EXPECT_NEAR(p->x, want.x, 1e-6) << i;
    EXPECT_NEAR(p->y, want.y, 1e-6) << i;
  }
}

TEST(ShapeFile, DamagedFilesReadEmptyShapes) {
  ScratchDir dir;
  std::string good = ShapeFile({Content(Square(19.0, 52.0, 2))});
  auto bad = [&](size_t offset, uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[offset + size_t(i)] = char(v >> (8 * i));
    return s;
  };
  const size_t content = 108;
  // The good file has 416 bytes and its points end at 108 + 52 + 160 = 320. Cutting off 100 leaves
  // 316, so the last point lacks 4 bytes; the cut at content + 46 falls inside the first part
  // start. A part start of 10 is refused because ten points end at index 9. A record length beyond
  // the file does not empty the record while its counts fit.
  struct {
    const char* what;
    std::string bytes;
    int records, points;
  } rows[] = {
      {"empty", "", 0, 0},
      {"header only", good.substr(0, 100), 0, 0},
      {"record header cut", good.substr(0, 105), 0, 0},
      {"content cut in the points", good.substr(0, good.size() - 100), 1, 0},
      {"content cut in the part starts", good.substr(0, content + 46), 1, 0},
      {"points past the content", bad(content + 40, 1000000), 1, 0},
      {"negative points", bad(content + 40, 0xFFFFFFF0u), 1, 0},
      {"parts past the content", bad(content + 36, 0x40000000), 1, 0},
      {"part start past the points", bad(content + 48, 10), 1, 0},
      {"negative part start", bad(content + 48, 0xFFFFFFFFu), 1, 0},
      {"record length past the file", good.substr(0, 104) + "\x7F\xFF\xFF\xFF" + good.substr(108), 1, 10},
  };
  for (const auto& r : rows) {
    WriteFile(dir / "d.shp", r.bytes);
    TShapeFile f;
    ASSERT_TRUE(f.Load(dir / "d.shp")) << r.what;
    EXPECT_EQ(f.RecordCount(), r.records) << r.what;
    if (f.RecordCount() > 0) {
      EXPECT_EQ(f.RecordAt(0)->PointCount(), r.points) << r.what;
      if (r.points == 0) {
        EXPECT_EQ(f.RecordAt(0)->PartCount(), 0) << r.what;
      }
    }
    f.Project();
  }
  // Garbage of every length through loading, reading and projecting.
  std::mt19937 gen(7);
  // The fixed seed gives the same 200 files in each run, from 0 to 599 bytes long. Load must
  // accept them all, and each index below PointCount must yield a point, so a count may not
  // promise more than the record holds.
  for (int i = 0; i < 200; ++i) {
    std::string g(size_t(gen() % 600), '\0');
    for (char& ch : g) ch = char(gen());
    WriteFile(dir / "g.shp", g);
    TShapeFile f;
    ASSERT_TRUE(f.Load(dir / "g.shp"));
    f.Project();
    for (int k = 0; k < f.RecordCount(); ++k)
      for (int p = 0; p < f.RecordAt(k)->PointCount(); ++p) ASSERT_TRUE(f.RecordAt(k)->Point(p));
  }
}

// shapelib's own tools write the file and print it; our reading must agree point for point.
TEST(ShapeFile, CrossCheckWithShapelib) {
  ScratchDir dir;
  std::string base = (dir / "lakes").string(), out;
  if (!RunAndCapture({"shpcreate", base, "polygonz"}, out))
    GTEST_SKIP() << "shapelib's tools are not installed";
  std::vector<std::vector<std::string>> shapes = {
      {"19.1234567", "52.5", "19.2", "52.5", "19.2", "52.625", "19.1234567", "52.5", "+", "19.15", "52.51",
       "19.16", "52.51", "19.16", "52.52", "19.15", "52.51"},
      {"21", "50", "21.5", "50", "21.5", "50.25", "21", "50"},
  };
  for (auto& s : shapes) {
    std::vector<std::string> args = {"shpadd", base};
    args.insert(args.end(), s.begin(), s.end());
    ASSERT_TRUE(RunAndCapture(args, out));
  }
  std::string dump;
  ASSERT_TRUE(RunAndCapture({"shpdump", base + ".shp"}, dump));
  // "Shape:N (PolygonZ)  nVertices=V, nParts=P" then one "(x,y, z)" line per vertex, "+" at a
  // new part.
  TShapeFile f;
  ASSERT_TRUE(f.Load(base + ".shp"));
  std::istringstream in(dump);
  std::string line;
  int shape = -1, vertex = 0, part = 0, checked = 0;
  while (std::getline(in, line)) {
    if (line.rfind("Shape:", 0) == 0) {
      shape = std::stoi(line.substr(6));
      // RecordAt gives null past the end, so a surplus shape must stop the test before r is used.
      ASSERT_LT(shape, f.RecordCount());
      const ShapeRecord* r = f.RecordAt(shape);
      EXPECT_EQ(r->PointCount(), std::stoi(line.substr(line.find("nVertices=") + 10)));
      EXPECT_EQ(r->PartCount(), std::stoi(line.substr(line.find("nParts=") + 7)));
      vertex = part = 0;
      continue;
    }
    size_t open = line.find('(');
    // Lines of bounds have brackets too and would otherwise be compared as vertices.
    if (shape < 0 || open == std::string::npos || line.find("Bounds") != std::string::npos ||
        line.find("to (") != std::string::npos)
      continue;
    // Only a plus before the bracket marks a new part; one inside could belong to a number. In the
    // first shape vertex is 4 here, the start of part 1.
    if (line.find('+') != std::string::npos && line.find('+') < open) {
      ++part;
      EXPECT_EQ(f.RecordAt(shape)->PartStart(part), vertex);
    }
    std::istringstream nums(line.substr(open + 1));
    nums.imbue(std::locale::classic());
    double x = 0, y = 0;
    char comma;
    nums >> x >> comma >> y;
    auto p = f.RecordAt(shape)->Point(vertex++);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, x, 1e-9);
    EXPECT_NEAR(p->y, y, 1e-9);
    ++checked;
  }
  // Eight vertices of the first shape and four of the second; without this, a dump in another form
  // could pass with nothing compared.
  EXPECT_EQ(checked, 12);
}
