// Text models (.t3d): reading into submodels and chains, unchanged and rewritten write-back, the
// scale reset; 3DS writing and the bounded chunk walk; E3D to OBJ.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "stock/E3dobj.h"
#include "stock/File3ds.h"
#include "stock/Symmodel.h"
#include "stock/Targa.h"
#include "support/TestSupport.h"

namespace {

// Gives back a model the caller owns. The text has to be set before TextBegin is asked for a
// position in it, and the model is handed to its own Parse as the first argument.
std::unique_ptr<SymModel> Parse(std::string_view text) {
  auto model = std::make_unique<SymModel>(nullptr, "models\\test.t3d", false);
  model->SetText(text);
  model->StartReading();
  SymPos pos = model->TextBegin();
  model->Parse(model.get(), pos, false);
  return model;
}

std::string Written(const SymModel& model) {
  SymStringStream out;
  model.WriteTo(out);
  return out.text;
}

// Follows nextSibling from the given submodel and joins the names without a separator, so
// one-letter names spell out the chain's order. A null chain gives an empty string, and a chain
// with a cycle would never end.
std::string Names(SymMesh* chain) {
  std::string s;
  for (; chain; chain = chain->nextSibling) s += chain->name;
  return s;
}

// One submodel with the fields in the order the writer uses and CRLF line ends. Tests compare
// written output with this text byte for byte, so a change of spacing here changes what they
// expect.
const char* kTriangle =
    "Parent: none\r\nType: Mesh\r\nName: tri\r\nAnim: false\r\nAmbient: 255 255 255\r\n"
    "Diffuse: 10 20 30\r\nSpecular: 0 0 0\r\nSelfIllum: false\r\nWire: false\r\nWireSize: 0\r\n"
    "Opacity: 0\r\nMap: wood.tga\r\nMaxDistance: 1000\r\nMinDistance: undefined\r\n"
    "Transform:\r\n\t1 0 0 0\r\n\t0 1 0 0\r\n\t0 0 1 0\r\n\t0 0 0 1\r\n"
    "NumVerts: 3\r\n0\r\n1 2 3 0 0\r\n4 5 6 1 0\r\n7 8 9 1 1\r\n";

TEST(T3dModel, ReadsTheSubmodelAndWritesItBackUnchanged) {
  // The text ends in four characters after the last number: the CRLF of the last vertex line and
  // the one added here. Neither belongs to the finished submodel, so the written text is compared
  // with the input less those four.
  std::string text = std::string("// a model\r\n") + kTriangle + "\r\n";
  auto model = Parse(text);
  ASSERT_EQ(model->SubmodelNameList().size(), 1u);
  SymMesh* tri = model->SubmodelNameList()[0];
  EXPECT_EQ(tri->name, "tri");
  EXPECT_EQ(tri->kind, "Mesh");
  EXPECT_EQ(tri->texture, "wood.tga");
  EXPECT_EQ(tri->commentText, "// a model");
  // The first number sits in the lowest byte: 10 + 5120 + 1966080 = 1971210.
  EXPECT_EQ(tri->diffuse, 10u + 20u * 256 + 30u * 65536);
  EXPECT_EQ(tri->maxDistance, 1000);
  EXPECT_EQ(tri->vertexCount, 3);
  ASSERT_EQ(tri->triangles.size(), 1u);
  // The third vertex line is "7 8 9 1 1", so z is 9; the second, "4 5 6 1 0", gives 1 as its first
  // texture coordinate.
  EXPECT_EQ(tri->triangles[0].v[2].p.z, 9);
  EXPECT_EQ(tri->triangles[0].v[1].a, 1);
  EXPECT_EQ(tri->determinant, 1);
  EXPECT_EQ(tri->scale[0], 1);
  // Up to the end of the last finished submodel, comments and spacing as read.
  EXPECT_EQ(Written(*model), text.substr(0, text.size() - 4));
}

TEST(T3dModel, ChainsParentsAndNamesakes) {
  auto model = Parse(
      "Parent: none Name: A NumVerts: 0\r\n"
      "Parent: none Name: B NumVerts: 0\r\n"
      "Parent: A Name: x NumVerts: 0\r\n"
      "Parent: A Name: x NumVerts: 0\r\n"
      "Parent: x Name: y NumVerts: 0\r\n"
      "Parent: none Name: C NumVerts: 0\r\n"
      "Name: loose NumVerts: 0\r\n");
  // The list keeps reading order, whatever the chains look like: A, B, x, x, y, C, loose are 0 to
  // 6. The checks below pick submodels by these indices.
  const auto& list = model->SubmodelNameList();
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(Names(model->Head()), "CBA");  // the one read last first
  EXPECT_EQ(Names(list[0]->firstChild), "xx");
  // A namesake's children go under the first of that name.
  EXPECT_EQ(Names(list[2]->firstChild), "y");
  // y hangs under x, which hangs under A, yet its level is 1: the level is not the number of links
  // up to the top submodel.
  EXPECT_EQ(list[4]->level, 1);
  EXPECT_EQ(list[6]->parent, nullptr);  // no "Parent:": in no chain, still written
  std::string all = Written(*model);
  EXPECT_NE(all.find("loose"), std::string::npos);
}

TEST(T3dModel, ASecondParentKeyNeverLinksTwice) {
  // The head, and a top-level submodel, each meet "Parent:" again: the chains stay free of
  // repeats and cycles.
  auto model = Parse(
      "Parent: none Parent: none Name: A NumVerts: 0\r\n"
      "Parent: nothing Parent: A Parent: nothing Name: B NumVerts: 0\r\n");
  // No submodel is called "nothing", so B joins the top chain at its first key. The later "Parent:
  // A" must not hang it under A as well, since one nextSibling cannot serve two chains.
  const auto& list = model->SubmodelNameList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(Names(model->Head()), "BA");
  EXPECT_EQ(list[0]->firstChild, nullptr);
  EXPECT_EQ(list[1]->parent, nullptr);
}

TEST(T3dModel, EdgeCasesOfTheReader) {
  // "Parent:" and an unknown word: one submodel of defaults.
  auto only = Parse("Parent: p word");
  ASSERT_EQ(only->SubmodelNameList().size(), 1u);
  EXPECT_EQ(only->SubmodelNameList()[0]->vertexCount, 0);

  // A light ends after its transform; the "NumVerts:" belongs to the next submodel.
  auto light = Parse(
      "Parent: none Type: FreeSpotLight Name: lamp Transform: 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\r\n"
      "NumVerts: 0\r\n");
  ASSERT_EQ(light->SubmodelNameList().size(), 2u);
  // The second submodel starts from defaults; the lamp's name must not carry over into it.
  EXPECT_EQ(light->SubmodelNameList()[1]->name, "");

  // Seven vertices: two triangles read and written, the count kept.
  std::string seven = "Parent: none Name: s NumVerts: 7\r\n";
  // Each triangle takes a number of its own and then three vertex lines. The seventh vertex, in
  // the line added to the text below, makes no full triangle and is not held.
  for (int t = 0; t < 2; ++t) seven += "5\r\n1 1 1 0 0\r\n2 2 2 0 0\r\n3 3 3 0 0\r\n";
  auto s = Parse(seven + "8 9 9 9 9 9\r\n");
  SymMesh* mesh = s->SubmodelNameList()[0];
  EXPECT_EQ(mesh->vertexCount, 7);
  EXPECT_EQ(mesh->triangles.size(), 2u);
  // Without this mark the submodel would be copied from the text as read, and the count would come
  // out as 7 without the rewriting being tested at all.
  mesh->MarkModified();
  std::string out = Written(*s);
  EXPECT_NE(out.find("NumVerts: 7\r\n5\r\n"), std::string::npos);

  // A block comment is stepped over; an unknown word after a parent ends the submodel.
  auto block = Parse("Parent: none /* Name: hidden */ Name: shown NumVerts: 0");
  EXPECT_EQ(block->SubmodelNameList()[0]->name, "shown");
}

// Each case gives the number of submodels that must be finished in spite of the damage. A text
// that stops before a submodel is complete, as in the cut transform, adds none, while one cut
// among its vertices still counts.
TEST(T3dModel, DamagedTextsAreReadSafely) {
  struct Case {
    const char* what;
    std::string text;
    size_t submodels;
  };
  const Case cases[] = {
      {"huge vertex count", "Parent: none Name: a NumVerts: 2000000000 0 1 2 3 4 5", 1},
      {"negative vertex count", "Parent: none Name: a NumVerts: -9 Parent: none Name: b NumVerts: 0", 2},
      {"cut inside a triangle", "Parent: none Name: a NumVerts: 3 0 1 2 3 0 0 4 5", 1},
      {"cut inside the transform", "Parent: none Name: a Transform: 1 0 0", 0},
      {"unclosed block comment", "Parent: none Name: a /* NumVerts: 0", 0},
      {"keys without values", "Parent:", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    auto model = Parse(c.text);
    EXPECT_EQ(model->SubmodelNameList().size(), c.submodels) << c.what;
    for (SymMesh* mesh : model->SubmodelNameList()) {
      // The count and the triangles held must agree even after damage. An unlowered count of
      // 2000000000 would call for 666666666 triangles from a text with six numbers left, and a
      // negative count stands for none.
      EXPECT_EQ(mesh->triangles.size(), static_cast<size_t>(std::max(mesh->vertexCount, 0) / 3)) << c.what;
      // Marking forces the writer to go through the triangles; an unmarked submodel would just be
      // copied from its text.
      mesh->MarkModified();
    }
    Written(*model);  // the rewrite of whatever was read stays within the triangles held
  }
}

TEST(T3dModel, RewrittenSubmodelLines) {
  auto model = Parse(std::string(kTriangle) + "Parent: tri Type: Mesh Name: kid NumVerts: 0\r\n");
  auto* kid = model->SubmodelNameList()[1];
  kid->MarkModified();
  std::string out = Written(*model);
  // The kid's text gives only parent, type and name, so the rest shows the defaults: zeros, false,
  // an empty map and an identity transform. The block opens with two line breaks that part it from
  // the submodel before.
  const std::string expectKid =
      "\r\n\r\nParent: tri\r\nType: Mesh\r\nName: kid\r\nAnim: false\r\nAmbient: 0 0 0\r\nDiffuse: 0 0 0\r\n"
      "Specular: 0 0 0\r\nSelfIllum: false\r\nWire: false\r\nWireSize: 0\r\nOpacity: 0\r\nMap: \r\n"
      "MaxDistance: 0\r\nMinDistance: 0\r\nTransform:\r\n\t1 0 0 0\r\n\t0 1 0 0\r\n\t0 0 1 0\r\n\t0 0 0 1\r\n"
      "NumVerts: 0\r\n";
  // Keeps the subtraction below from wrapping round if the output is too short. Only the tail is
  // compared, because the unmarked first submodel comes before it as read.
  ASSERT_GE(out.size(), expectKid.size());
  EXPECT_EQ(out.substr(out.size() - expectKid.size()), expectKid);

  // Deleted: written no more, yet still in the model.
  kid->MarkConverted();
  EXPECT_EQ(Written(*model).find("kid"), std::string::npos);
  EXPECT_EQ(model->SubmodelNameList().size(), 2u);

  // A rewritten vertex line: positions with eight places, texture coordinates in general form.
  auto* tri = model->SubmodelNameList()[0];
  // 1/3 is cut to eight places, while the whole numbers 2 and 3 get no trailing zeros. The texture
  // coordinate 1e-5 must come out as "1E-5", with a capital E and no padded exponent.
  tri->triangles[0].v[0].p.x = 1.0 / 3;
  tri->triangles[0].v[0].a = 1e-5;
  tri->MarkModified();
  EXPECT_NE(Written(*model).find("0.33333333 2 3 1E-5 0\r\n"), std::string::npos);
}

TEST(T3dModel, BakeScaleMovesRowScalingIntoVerticesAndChildren) {
  // The first row of p's transform is twice a unit row, so its scale is 2 along x and 1 elsewhere.
  // c has an offset of 5 6 7 to show what happens to a child's translation, and g is there to show
  // where the change stops.
  auto model = Parse(
      "Parent: none Name: p Transform: 2 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 NumVerts: 3 0 1 1 1 0 0 2 2 2 0 0 3 3 "
      "3 0 0\r\n"
      "Parent: p Name: c Transform: 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1 NumVerts: 0\r\n"
      "Parent: c Name: g Transform: 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 NumVerts: 0\r\n");
  auto& list = model->SubmodelNameList();
  SymMesh* p = list[0];
  EXPECT_EQ(p->scale[0], 2);
  ASSERT_TRUE(p->BakeScale());
  // The factor taken out of the matrix goes into the vertices: (2, 2, 2) becomes (4, 2, 2), and
  // the matrix row returns to unit length.
  EXPECT_EQ(p->triangles[0].v[1].p.x, 4);
  EXPECT_EQ(p->triangles[0].v[1].p.y, 2);
  EXPECT_EQ(p->m[0], 1);
  EXPECT_EQ(p->m[5], 1);
  EXPECT_TRUE(p->IsModified());
  // The child must make up for the factor its parent lost, so its x column is doubled: m[0] goes
  // from 1 to 2 and m[12] from 5 to 10, while m[13] stays 6.
  EXPECT_EQ(list[1]->m[0], 2);
  EXPECT_EQ(list[1]->m[12], 10);  // column 0 of every row
  EXPECT_EQ(list[1]->m[13], 6);
  EXPECT_TRUE(list[1]->IsModified());
  // The child's own matrix has taken up the factor, so the grandchild needs no change.
  EXPECT_FALSE(list[2]->IsModified());
  EXPECT_FALSE(p->BakeScale());  // nothing left to reset

  SymMesh flat(nullptr);
  // With the rest of the matrix still an identity, this leaves a row of zeros and so a determinant
  // of 0.
  flat.m[15] = 0;
  EXPECT_FALSE(flat.BakeScale());  // no scale to take out: left as it is
  EXPECT_EQ(flat.m[0], 1);
}

TEST(T3dModel, SaveModelToFileAndModelTextureAt) {
  // The save below uses a bare file name, which needs the working directory to be the scratch one.
  // Declared second, wd is destroyed before dir.
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd(dir.path());
  auto model = Parse(kTriangle);
  ASSERT_TRUE(SaveModelToFile(*model, "out.t3d"));
  // The saved text stops after the last vertex number, so the final CRLF of kTriangle is added
  // back before comparing.
  EXPECT_EQ(testing_support::ReadFile(dir / "out.t3d") + "\r\n", kTriangle);
  EXPECT_EQ(ModelTextureAt(model.get(), 0)->texture, "wood.tga");
  // The model has one submodel, so index 1 is past the end. That and a null model both give null.
  EXPECT_EQ(ModelTextureAt(model.get(), 1), nullptr);
  EXPECT_EQ(ModelTextureAt(nullptr, 0), nullptr);
}

// A model whose rewritten vertex holds a number that cannot be written (NaN, an infinity, 1e30,
// say after a scale reset of damage) is not saved: the submodel is named, the old file stays.
TEST(T3dModel, ANumberThatCannotBeWrittenRefusesTheSave) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd(dir.path());
  // The earlier content lets the test tell a refused save from one that emptied or replaced the
  // file before failing.
  testing_support::WriteFile(dir / "out.t3d", "old");
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e30}) {
    SCOPED_TRACE(bad);
    auto model = Parse(kTriangle);
    SymMesh* tri = model->SubmodelNameList()[0];
    tri->triangles[0].v[1].p.y = bad;
    // Unmarked, the submodel would be copied from its original text and the bad number would never
    // reach the writer.
    tri->MarkModified();
    std::string error;
    EXPECT_FALSE(SaveModelToFile(*model, "out.t3d", &error));
    EXPECT_NE(error.find("submodel tri"), std::string::npos) << error;
    EXPECT_EQ(testing_support::ReadFile(dir / "out.t3d"), "old");
  }
}

// ---- 3DS

uint16_t W(const std::string& b, size_t at) {
  // Reads two bytes, the low one first: 0x34 0x12 gives 0x1234. The casts to uint8_t stop bytes
  // from 0x80 up being sign-extended where char is signed. The caller must make sure that at + 1
  // is within the string.
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

TEST(File3dsWriter, OneTriangleSharedVerticesAndNames) {
  auto model = Parse(kTriangle);
  std::string bytes;
  ASSERT_TRUE(Model3dsBytes(*model, bytes));
  File3ds file;
  file.LoadFromBytes(bytes);
  auto parts = FindObjectParts(file);
  ASSERT_TRUE(parts.points && parts.faces && parts.axes);
  EXPECT_EQ(file.ItemCount(parts.points), 3);
  // A face is four words: three point indices and a flags word.
  uint16_t face[4];
  ASSERT_TRUE(file.FaceAt(parts.faces, 0, face));
  EXPECT_EQ(face[0], 0);
  EXPECT_EQ(face[2], 2);
  EXPECT_EQ(face[3], 0x0015);
  // A chunk opens with a two-byte id and a four-byte length that includes this head. The main
  // chunk spans the whole file, so its length, put together here from two words, must equal the
  // byte count.
  EXPECT_EQ(W(bytes, 2) | W(bytes, 4) << 16, bytes.size());  // main length patched

  // Two triangles sharing an edge: four vertices; other texture coordinates: six.
  auto shared = Parse(
      "Parent: none Name: q NumVerts: 6 0 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 "
      "0 1 0 0 0 0 0 1 0 0 0 1 1 0 0 0\r\n");
  // The corners (1,0,0) and (0,1,0) occur in both triangles with equal texture coordinates, so six
  // corners become four points.
  ASSERT_TRUE(Model3dsBytes(*shared, bytes));
  file.LoadFromBytes(bytes);
  EXPECT_EQ(file.ItemCount(FindObjectParts(file).points), 4);
  // Corners merge only if position and texture coordinates both agree; changing the two shared
  // ones splits them again. No mark is needed, as the 3DS writer takes its values from the
  // triangles and not from the text.
  shared->SubmodelNameList()[0]->triangles[1].v[0].a = 0.5;
  shared->SubmodelNameList()[0]->triangles[1].v[1].a = 0.5;
  ASSERT_TRUE(Model3dsBytes(*shared, bytes));
  file.LoadFromBytes(bytes);
  EXPECT_EQ(file.ItemCount(FindObjectParts(file).points), 6);

  auto named = Parse(
      "Parent: none Name: abcdefghijkl NumVerts: 0\r\nParent: none Name: abcdefghijXY NumVerts: 0\r\n"
      "Parent: none Name: abcdefghijZZ NumVerts: 0\r\n");
  ASSERT_TRUE(Model3dsBytes(*named, bytes));
  // Names are cut to ten characters, which makes all three "abcdefghij". The first keeps that; the
  // next two have the last character replaced by a digit, 0 and then 1. The chosen name is left in
  // exchangeName.
  const auto& l = named->SubmodelNameList();
  EXPECT_EQ(l[0]->exchangeName, "abcdefghij");
  EXPECT_EQ(l[1]->exchangeName, "abcdefghi0");
  EXPECT_EQ(l[2]->exchangeName, "abcdefghi1");
  // An empty submodel: its trimesh holds only the axes (length 60).
  file.LoadFromBytes(bytes);
  auto object = file.FirstObject();
  auto trimesh = file.FirstSubChunk(object);
  EXPECT_EQ(file.ChunkId(trimesh), 0x4100);
  // 6 bytes of trimesh head, 6 of axes head and twelve floats of 4 bytes make 60. A point or face
  // chunk, even an empty one, would make it longer.
  EXPECT_EQ(file.ChunkEnd(trimesh) - trimesh.at, 60u);
}

TEST(File3dsWriter, VerticesGoToModelSpaceOnCopies) {
  // The kid is moved by 10 along x, and its parent has an identity transform. Its first vertex is
  // therefore at x = 1 in the submodel and at x = 11 in the file.
  auto model = Parse(std::string(kTriangle) +
                     "Parent: tri Name: kid Transform: 1 0 0 0 0 1 0 0 0 0 1 0 10 0 0 1 NumVerts: 3 0 "
                     "1 0 0 0 0 2 0 0 0 0 3 0 0 0 0\r\n");
  std::string first, second;
  ASSERT_TRUE(Model3dsBytes(*model, first));
  ASSERT_TRUE(Model3dsBytes(*model, second));
  EXPECT_EQ(first, second);  // a second save does not move the vertices again
  EXPECT_EQ(model->SubmodelNameList()[1]->triangles[0].v[0].p.x, 1);
  File3ds file;
  file.LoadFromBytes(first);
  auto object = file.NextChunk(file.FirstObject());
  ASSERT_EQ(file.ChunkId(object), 0x4000);
  // Two steps down from the object: first its trimesh, then the first chunk in that, which holds
  // the points.
  auto c = file.FirstSubChunk(file.FirstSubChunk(object));
  float p[3];
  ASSERT_TRUE(file.VertexAt(c, 0, p));
  EXPECT_EQ(p[0], 11);
}

TEST(File3dsWriter, CountsOver65535AreRefused) {
  // 196608 vertices are 65536 triangles, one more than a 16-bit count can hold. The running number
  // in x and the 0, 1, 2 in y make each corner different, so merging cannot bring the points under
  // the limit either.
  std::string text = "Parent: none Name: big NumVerts: 196608\r\n";
  // Sixty characters for each triangle are enough: the longest line, with three five-digit
  // numbers, takes 44.
  text.reserve(196608 / 3 * 60);
  for (int i = 0; i < 65536; ++i) {
    const std::string n = std::to_string(i);
    text += "0 " + n + " 0 0 0 0 " + n + " 1 0 0 0 " + n + " 2 0 0 0\n";
  }
  auto model = Parse(text);
  std::string bytes, error;
  EXPECT_FALSE(Model3dsBytes(*model, bytes, &error));
  EXPECT_NE(error.find("big"), std::string::npos);
}

TEST(File3dsReader, DamagedChunksEndTheWalk) {
  auto model = Parse(kTriangle);
  std::string good;
  ASSERT_TRUE(Model3dsBytes(*model, good));
  // Takes the bytes by value, so the good file stays intact for the next case. The argument at is
  // where a chunk starts; its length follows the two-byte id.
  auto setLength = [](std::string b, size_t at, uint32_t v) {
    std::memcpy(&b[at + 2], &v, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The lengths are chosen to break a walk that trusts them. A length of 0 would never move on, 3
  // is less than the six-byte head, and the huge ones point far beyond the data. The editor chunk
  // starts at byte 16.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"header only", good.substr(0, 6)},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"main length 0", setLength(good, 0, 0)},
      {"main length huge", setLength(good, 0, 0xFFFFFFFF)},
      {"editor length 3", setLength(good, 16, 3)},
      {"editor length past the end", setLength(good, 16, 0x7FFFFFFF)},
      {"no main chunk", std::string(40, 'x')},
  };
  for (const Case& c : cases) {
    File3ds file;
    file.LoadFromBytes(c.bytes);
    auto parts = FindObjectParts(file);
    // Goes one index past the count on purpose, so that a chunk without points is asked for one
    // too. The results are not compared: the test is that the walk ends and reads stay in bounds.
    for (int i = 0; i < file.ItemCount(parts.points) + 1; ++i) {
      float p[3];
      file.VertexAt(parts.points, i, p);
    }
    std::string text;
    FacesAsRoads(file, text);
    SUCCEED() << c.what;
  }
  // A point chunk of five points gives points 0 to 4 and none for 5.
  std::string five;
  // Six corners, but x = 3 ends both triangles, so five points are left after merging.
  auto fiveModel = Parse(
      "Parent: none Name: f NumVerts: 6 0 1 0 0 0 0 2 0 0 0 0 3 0 0 0 0 0 4 0 0 0 0 5 0 0 0 0 3 0 0 0 0\r\n");
  ASSERT_TRUE(Model3dsBytes(*fiveModel, five));
  File3ds file;
  file.LoadFromBytes(five);
  auto points = FindObjectParts(file).points;
  float p[3];
  EXPECT_TRUE(file.VertexAt(points, 4, p));
  EXPECT_FALSE(file.VertexAt(points, 5, p));
}

TEST(File3dsReader, FacesBecomeRoads) {
  // One face gives two roads here, from point 0 to 1 and from 1 to 2, and none back from 2 to 0. A
  // point (x, y, z) comes out as (-y, 0, -x): 1 2 3 turns into "-2 0 -1", with the height dropped.
  auto model = Parse("Parent: none Name: f NumVerts: 3 0 1 2 3 0 0 4 5 6 0 0 7 8 9 0 0\r\n");
  std::string bytes, text;
  ASSERT_TRUE(Model3dsBytes(*model, bytes));
  File3ds file;
  file.LoadFromBytes(bytes);
  ASSERT_TRUE(FacesAsRoads(file, text));
  EXPECT_EQ(text,
            "node -1 0 none track road 61 1.435 0.85 -1 15 0 flat vis\r\ntex1.bmp 6.8 tex2.bmp 0.68 0 0\r\n"
            "-2 0 -1 0\r\n0 0 0\r\n0 0 0\r\n-5 0 -4 0\r\n0\r\nendtrack\r\n\r\n"
            "node -1 0 none track road 61 1.435 0.85 -1 15 0 flat vis\r\ntex1.bmp 6.8 tex2.bmp 0.68 0 0\r\n"
            "-5 0 -4 0\r\n0 0 0\r\n0 0 0\r\n-8 0 -7 0\r\n0\r\nendtrack\r\n\r\n");
}

// ---- E3D

std::string E3d(int vertices, bool tail = false) {
  // A chunk is a four-character id, a four-byte length and the body; the length includes the eight
  // bytes of head.
  auto chunk = [](const char* id, const std::string& body) {
    std::string c(id, 4);
    const uint32_t n = static_cast<uint32_t>(body.size() + 8);
    c.append(reinterpret_cast<const char*>(&n), 4);
    return c + body;
  };
  // Each vertex is eight floats, or 32 bytes. The values count up in quarters, which floats hold
  // exactly, so the first vertex starts 0, 0.25, 0.5 and prints without rounding.
  std::string vnt;
  for (int i = 0; i < vertices * 8; ++i) {
    const float f = static_cast<float>(i) / 4;
    vnt.append(reinterpret_cast<const char*>(&f), 4);
  }
  std::string inner = chunk("SUB0", std::string(16, '\0')) + chunk("VNT0", vnt);
  // Adds an id with no length after it, so the data ends in the middle of a chunk head.
  if (tail) inner += "IDX0";
  return chunk("E3D0", inner);
}

// Counts plain substrings, not whole lines. "v " still finds just the position lines, because in
// "vn " and "vt " the v is followed by another letter.
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(E3dToObjTest, SixVerticesAndDamagedFiles) {
  std::string e3d = E3d(6), obj;
  ASSERT_TRUE(E3dToObj(reinterpret_cast<const uint8_t*>(e3d.data()), e3d.size(), obj));
  EXPECT_EQ(Count(obj, "v "), 6u);
  EXPECT_EQ(Count(obj, "vn "), 6u);
  EXPECT_EQ(Count(obj, "vt "), 6u);
  // Negative OBJ indices count back from the newest entry, so each triangle has the same face
  // line. This works only if the line directly follows its own three vertices.
  EXPECT_EQ(Count(obj, "f -1/-1/-1 -2/-2/-2 -3/-3/-3\r\n"), 2u);
  EXPECT_EQ(obj.substr(0, 12), "v 0 0.25 0.5");

  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  };
  std::string shortLength = E3d(3);
  // Byte 12 is the low byte of the SUB0 length: 8 bytes of outer head and 4 of id come before it.
  // The true length is 24.
  shortLength[8 + 4] = 2;  // the SUB0 chunk claims 2 bytes
  // A damaged inside is still a success, with whatever could be read. The cut at 40 bytes, for
  // one, keeps the VNT0 head but no vertex and must return true.
  const Case cases[] = {
      {"not E3D", "XXXX\x08\0\0\0", false},
      {"cut", e3d.substr(0, 40), true},
      {"chunk length below 8", shortLength, true},
      {"chunk head cut", E3d(3, true), true},
      {"too short", "E3D", false},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(E3dToObj(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), out), c.ok)
        << c.what;
  }
}

// The model files turned into text take their numbers from the input's bytes: an entry holding
// one that is not writable (NaN, an infinity, 1e30) is left out and counted, the rest stays whole.
TEST(ModelTexts, AnEntryWithANumberThatCannotBeWrittenIsLeftOut) {
  const float kBad[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                        1e30f};
  // Besides the words a bad number may print as, this looks for two spaces in a row and a space
  // before the line end, the gaps left if a number were dropped but its separators written.
  auto noBadWord = [](const std::string& text) {
    for (const char* bad : {"nan", "NAN", "inf", "INF", "  ", " \r"})
      EXPECT_EQ(text.find(bad), std::string::npos) << bad;
  };
  for (float bad : kBad) {
    SCOPED_TRACE(bad);
    // E3D to OBJ: the second triangle's vertex 4 (its x) spoils that triangle alone.
    std::string e3d = E3d(6), obj;
    // The vertex data starts at byte 40: 8 for the outer head, 24 for SUB0 and 8 for the VNT0
    // head. Four vertices of 32 bytes on, byte 168 is the x of vertex 4.
    std::memcpy(&e3d[40 + 32 * 4], &bad, 4);
    // Starts at a value no count can have, so an untouched argument would show.
    int skipped = -1;
    ASSERT_TRUE(E3dToObj(reinterpret_cast<const uint8_t*>(e3d.data()), e3d.size(), obj, &skipped));
    EXPECT_EQ(skipped, 1);
    // The two good vertices of the spoilt triangle must go as well; otherwise they would stay
    // behind as positions no face uses.
    EXPECT_EQ(Count(obj, "v "), 3u);
    EXPECT_EQ(Count(obj, "f -1/-1/-1 -2/-2/-2 -3/-3/-3\r\n"), 1u);
    noBadWord(obj);

    // 3DS faces as roads: point 0 spoils the road 0-1, the road 1-2 stays.
    auto model = Parse(kTriangle);
    std::string bytes;
    ASSERT_TRUE(Model3dsBytes(*model, bytes));
    File3ds file;
    file.LoadFromBytes(bytes);
    // Eight bytes into the point chunk, past the six-byte head and the two-byte count, is the x of
    // point 0. The offset is found in an intact file, then the byte string is patched and loaded
    // again.
    const size_t at = FindObjectParts(file).points.at + 8;
    std::memcpy(&bytes[at], &bad, 4);
    file.LoadFromBytes(bytes);
    std::string roads;
    skipped = -1;
    ASSERT_TRUE(FacesAsRoads(file, roads, &skipped));
    EXPECT_EQ(skipped, 1);
    // Point 0 belongs to the road 0-1 alone, so one of the two roads is left.
    EXPECT_EQ(Count(roads, "endtrack"), 1u);
    noBadWord(roads);
  }
}

}  // namespace

namespace {

// Runs the readers on the sample files, so the counts, names and colour below are tied to those
// files and must change along with them.
TEST(SampleModels, LoadAndWriteBackAsTheyAre) {
  const auto dir = testing_support::SourceDir() / "sample";
  const std::string t3d = testing_support::ReadFile(dir / "models" / "skrzynia.t3d");
  auto model = Parse(t3d);
  ASSERT_EQ(model->SubmodelNameList().size(), 2u);
  EXPECT_EQ(model->Head()->firstChild->name, "top");
  // The whole file must come back, though text after the last finished submodel is not written.
  // The sample therefore has to end right at its last number; an editor that adds a final line
  // break would make this fail.
  EXPECT_EQ(Written(*model), t3d);

  File3ds drawing;
  ASSERT_TRUE(drawing.LoadFromFile((dir / "models" / "plac.3ds").string()));
  std::string roads;
  EXPECT_TRUE(FacesAsRoads(drawing, roads));
  EXPECT_EQ(Count(roads, "endtrack"), 4u);

  const std::string e3d = testing_support::ReadFile(dir / "models" / "plyta.e3d");
  std::string obj;
  ASSERT_TRUE(E3dToObj(reinterpret_cast<const uint8_t*>(e3d.data()), e3d.size(), obj));
  EXPECT_EQ(Count(obj, "f "), 2u);

  QImage texture;
  ASSERT_EQ(LoadFromFileX((dir / "textures" / "skrzynia.tga").string(), texture), TgaLoad::Loaded);
  EXPECT_EQ(texture.size(), QSize(16, 16));
  // The mask takes off the alpha byte. Full red and green with no blue would read as 0x00FFFF if
  // red and blue were swapped in loading.
  EXPECT_EQ(texture.pixel(0, 0) & 0xFFFFFF, 0xFFFF00u);
}

}  // namespace
