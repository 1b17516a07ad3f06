/*
 * Turns the text of a 3-D model into a tree of submodels and writes that tree back as text. The
 * parser fills one submodel at a time, links it when its parent is named, and on finishing it
 * enters it in the reading-order list, the name table and the item chain. Two structures therefore
 * cover the same submodels: the parent and sibling links used for transforms, and the item chain
 * that writing follows. An unchanged submodel is written as its own stretch of source text and a
 * modified one is rebuilt from its fields, so whoever changes a field must also set the modified
 * flag.
 */
#include "stock/Symmodel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"

namespace {

constexpr std::string_view kFixed = "0.########";

// Each triangle takes at least 16 numbers of one byte and a separator: a count that claims more
// triangles than the rest of the text can hold is not allocated up front.
constexpr size_t kLeastTriangleBytes = 32;

// The cast matters: with a signed char, letters above 127 would be negative and count as blanks.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32 || c == ';'; }

// A number of the distance and material keys: "undefined" leaves the value as it was.
void ReadKeptNumber(SymBuffer& buffer, SymPos& pos, double& value) {
  // The search runs on a copy, so when the word is not "undefined" ReadDouble still starts from
  // the caller's position. The byte after the word must be a separator or the text end, so
  // "undefined1" does not match.
  SymPos p = pos;
  const char* end = buffer.TextEnd();
  while (p < end && IsSeparator(*p)) ++p;
  if (end - p >= 9 && std::memcmp(p, "undefined", 9) == 0 && (end - p == 9 || IsSeparator(p[9]))) {
    pos = p + 9;
    return;
  }
  buffer.ReadDouble(pos, value);
}

void AddLine(std::string& out, std::string_view text) {
  out.append(text);
  out.append("\r\n");
}

const char* Bool(bool b) { return b ? "true" : "false"; }

double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Expands along row 0: each minor is built from rows 1 to 3 without column c, and odd columns
// count negative.
double Det4(const double* m) {
  double det = 0;
  for (int c = 0; c < 4; ++c) {
    double minor[9];
    int k = 0;
    for (int r = 1; r < 4; ++r)
      for (int cc = 0; cc < 4; ++cc)
        if (cc != c) minor[k++] = m[r * 4 + cc];
    const double d3 =
        Det3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7], minor[8]);
    det += (c % 2 ? -1 : 1) * m[c] * d3;
  }
  return det;
}

double RowLength(const double* m, int row) {
  const double* r = m + row * 4;
  return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

}  // namespace

SymMesh::SymMesh(SymPack* owner) : SymItem(owner) {
  // Indexes 0, 5, 10 and 15 are the diagonal, so a new submodel starts with the identity
  // transform.
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0 : 0.0;
}

void SymMesh::UpdateScale() {
  determinant = Det4(m);
  if (m[15] != 0)
    for (int r = 0; r < 3; ++r) scale[r] = RowLength(m, r) / m[15];
}

// With row vectors the scaling is applied before the rest of the transform, so it can move into
// the vertices. If row 0 is (2, 0, 0) and m[15] is 1, a vertex x of 3 becomes 6 and the row
// becomes (1, 0, 0); the placed point stays the same.
bool SymMesh::BakeScale() {
  double s[3] = {RowLength(m, 0), RowLength(m, 1), RowLength(m, 2)};
  if (s[0] == 1 && s[1] == 1 && s[2] == 1 && m[15] == 1) return false;
  // A collapsed axis or a zero m[15] has no scale that could be moved into the vertices.
  if (m[15] == 0 || s[0] == 0 || s[1] == 0 || s[2] == 0) return false;
  if (m[15] != 1)
    for (double& v : s) v /= m[15];
  for (TriangleRecord& t : triangles)
    for (SymPoint5& v : t.v) {
      v.p.x *= s[0];
      v.p.y *= s[1];
      v.p.z *= s[2];
    }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r * 4 + c] /= s[r];
  m[15] = 1;
  flags |= symflag::Modified;
  UpdateScale();
  // A child's transform leads into this submodel's space, so its columns take the scale,
  // translation row included: a child offset of 5 along x becomes 10 for a scale of 2.
  // Grandchildren are relative to the child and stay as they are. The child may gain scaling of
  // its own here, so a whole tree has to be baked from parents to children.
  for (SymMesh* child = firstChild; child; child = child->nextSibling) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) child->m[r * 4 + c] *= s[c];
    child->MarkModified();
    child->UpdateScale();
  }
  return true;
}

std::string SymMesh::Lines() const {
  std::string out;
  out.reserve(256 + triangles.size() * 160);
  if (parent) out.append("\r\n");
  AddLine(out, commentText);
  // The name comes from the linked parent, not from the text read, so a submodel whose parent was
  // not found is written with "none".
  AddLine(out, "Parent: " + (parent ? parent->name : std::string("none")));
  AddLine(out, "Type: " + kind);
  AddLine(out, "Name: " + name);
  AddLine(out, std::string("Anim: ") + Bool(animated));
  AddLine(out, "Ambient: " + FormatColorBytes(ambient));
  AddLine(out, "Diffuse: " + FormatColorBytes(diffuse));
  AddLine(out, "Specular: " + FormatColorBytes(specular));
  AddLine(out, std::string("SelfIllum: ") + Bool(selfIllum));
  AddLine(out, std::string("Wire: ") + Bool(wire));
  AddLine(out, "WireSize: " + plat::FloatToStr(wireSize));
  AddLine(out, "Opacity: " + plat::FloatToStr(opacity));
  AddLine(out, "Map: " + texture);
  AddLine(out, "MaxDistance: " + plat::FloatToStr(maxDistance));
  AddLine(out, "MinDistance: " + plat::FloatToStr(minDistance));
  AddLine(out, "Transform:");
  for (int r = 0; r < 4; ++r) {
    out.push_back('\t');
    for (int c = 0; c < 3; ++c) {
      plat::AppendFloat(out, kFixed, m[r * 4 + c]);
      out.push_back(' ');
    }
    AddLine(out, plat::FloatToStr(m[r * 4 + 3]));
  }
  // The stored count is written, not one taken from the triangle list; code that adds or removes
  // triangles must keep the two in step.
  AddLine(out, "NumVerts: " + std::to_string(vertexCount));
  for (const TriangleRecord& t : triangles) {
    AddLine(out, std::to_string(t.TriangleTag));
    for (const SymPoint5& v : t.v) {
      plat::AppendFloat(out, kFixed, v.p.x);
      out.push_back(' ');
      plat::AppendFloat(out, kFixed, v.p.y);
      out.push_back(' ');
      plat::AppendFloat(out, kFixed, v.p.z);
      out.push_back(' ');
      out.append(plat::FloatToStr(v.a));
      out.push_back(' ');
      AddLine(out, plat::FloatToStr(v.b));
    }
    out.append("\r\n");
  }
  return out;
}

// The Converted test comes first, so a submodel that is both converted and modified writes
// nothing.
void SymMesh::WriteTo(SymStream& out) const {
  if (flags & symflag::Converted) return;
  if (!(flags & symflag::Modified)) {
    out.Write(SourceSpan());
    return;
  }
  out.Write(Lines());
}

SymModel::SymModel(SymPack* owner, std::string_view fileName, bool exists)
    : SymFile(owner, fileName, exists) {
  if (exists) flags |= symflag::Active;
}

SymModel::~SymModel() { Clear(); }

SymMesh* SymModel::FindSubmodel(std::string_view name) const {
  auto it = firstByName_.find(std::string(name));
  return it == firstByName_.end() ? nullptr : it->second;
}

void SymModel::LinkToParent(SymMesh* mesh, const std::string& parentName) {
  // A submodel is placed in a chain once: a second "Parent:" would link it twice, and a chain
  // that meets itself would make every walk over the tree endless.
  if (mesh->linked) return;
  mesh->linked = true;
  // The first submodel linked becomes the top level whatever parent it names, since nothing has
  // been finished yet that it could refer to.
  if (!head_) {
    head_ = mesh;
    mesh->level = -1;
    return;
  }
  // Only finished submodels are in the name table, so a parent must stand earlier in the text and
  // a submodel cannot find itself. New children go to the front, which leaves sibling chains in
  // reverse reading order.
  SymMesh* parent = FindSubmodel(parentName);
  if (parent) {
    mesh->parent = parent;
    mesh->level = static_cast<int16_t>(std::min<int>(parent->level + 1, INT16_MAX));
    mesh->nextSibling = parent->firstChild;
    parent->firstChild = mesh;
  } else {
    mesh->level = -1;
    mesh->nextSibling = head_;
    head_ = mesh;
  }
}

// Without a "Parent:" line a submodel gets into the tree only if the tree is still empty;
// otherwise it is listed and written but stays unlinked.
void SymModel::Finish(SymMesh* mesh, SymPos end) {
  mesh->SetSpanEnd(end);
  mesh->UpdateScale();
  if (!head_) {
    head_ = mesh;
    mesh->linked = true;
  }
  submodels_.push_back(mesh);
  // emplace does not replace an existing key, so the first of several namesakes keeps the name.
  firstByName_.emplace(mesh->name, mesh);
  if (!last_)
    firstChild = mesh;
  else
    last_->SetNext(mesh);
  last_ = mesh;
}

int SymModel::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  if (inComment)
    flags &= ~symflag::Active;
  else
    flags |= symflag::Active;
  // A model read again starts afresh.
  Clear();
  // These all point at submodels of the previous read and must be emptied along with it.
  submodels_.clear();
  firstByName_.clear();
  head_ = nullptr;
  last_ = nullptr;
  firstChild = nullptr;
  SetSource(buffer);
  SetSpanBegin(buffer->TextBegin());
  const char* end = buffer->TextEnd();
  if (pos < buffer->TextBegin() || pos > end) pos = buffer->TextBegin();

  // Each submodel's span begins where the one before it ended, so comments and blanks between them
  // are kept when unchanged text is copied out.
  auto newMesh = [&](SymPos at) {
    auto* mesh = new SymMesh(this);
    mesh->SetSource(buffer);
    mesh->SetSpanBegin(at);
    return mesh;
  };
  SymMesh* cur = newMesh(buffer->TextBegin());
  bool parentSeen = false;
  std::string token, value;
  while (pos < end) {
    if (!buffer->NextToken(pos, token)) break;
    if (token.compare(0, 2, "//") == 0) {
      // The comment line as it stands, up to its line end.
      SymPos from = buffer->TokenStart();
      SymPos p = pos;
      while (p < end && *p != '\r' && *p != '\n') ++p;
      if (!cur->commentText.empty()) cur->commentText.append("\r\n");
      cur->commentText.append(from, static_cast<size_t>(p - from));
      pos = p;
    } else if (token.compare(0, 2, "/*") == 0) {
      SymPos from = buffer->TokenStart() + 2;
      std::string_view rest(from, static_cast<size_t>(end - from));
      size_t close = rest.find("*/");
      pos = close == std::string_view::npos ? end : from + close + 2;
    } else if (token == "Parent:") {
      parentSeen = true;
      buffer->NextToken(pos, value);
      LinkToParent(cur, value);
    } else if (token == "Type:") {
      buffer->NextToken(pos, cur->kind);
    } else if (token == "Name:") {
      buffer->NextToken(pos, cur->name);
      cur->exchangeName = cur->name;
    } else if (token == "Anim:") {
      buffer->NextToken(pos, value);
      cur->animated = value == "true";
    } else if (token == "Ambient:") {
      buffer->ReadColorBytes(pos, cur->ambient);
    } else if (token == "Diffuse:") {
      buffer->ReadColorBytes(pos, cur->diffuse);
    } else if (token == "Specular:") {
      buffer->ReadColorBytes(pos, cur->specular);
    } else if (token == "SelfIllum:") {
      buffer->NextToken(pos, value);
      if (value == "true") cur->selfIllum = true;
    } else if (token == "Wire:") {
      buffer->NextToken(pos, value);
      cur->wire = value == "true";
    } else if (token == "WireSize:") {
      ReadKeptNumber(*buffer, pos, cur->wireSize);
    } else if (token == "Opacity:") {
      ReadKeptNumber(*buffer, pos, cur->opacity);
    } else if (token == "Map:") {
      buffer->NextToken(pos, cur->texture);
    } else if (token == "MaxDistance:") {
      ReadKeptNumber(*buffer, pos, cur->maxDistance);
    } else if (token == "MinDistance:") {
      ReadKeptNumber(*buffer, pos, cur->minDistance);
    } else if (token == "Transform:") {
      for (double& v : cur->m) buffer->ReadDoubleP(pos, v);
      // This kind ends with its transform and does not wait for "NumVerts:". The test relies on
      // "Type:" having been read before "Transform:".
      if (cur->kind == "FreeSpotLight") {
        Finish(cur, pos);
        cur = newMesh(pos);
      }
    } else if (token == "NumVerts:") {
      int32_t count = 0;
      buffer->ReadInt(pos, count);
      cur->vertexCount = count;
      // A count of 7 gives 2 triangles, and a negative count gives none.
      const size_t wanted = count > 0 ? static_cast<size_t>(count) / 3 : 0;
      // Limits only the reservation: with 320 bytes left and a count of 3000, room is 11 rather
      // than 1000 triangles. The vector can still grow beyond it.
      const size_t room = static_cast<size_t>(end - pos) / kLeastTriangleBytes + 1;
      cur->triangles.reserve(std::min(wanted, room));
      for (size_t i = 0; i < wanted && pos < end; ++i) {
        TriangleRecord& t = cur->triangles.emplace_back();
        buffer->ReadInt(pos, t.TriangleTag);
        for (SymPoint5& v : t.v) buffer->ReadPoint5(pos, v);
      }
      // A file cut short keeps the triangles it holds, and the count says so.
      if (cur->triangles.size() < wanted) cur->vertexCount = static_cast<int32_t>(cur->triangles.size() * 3);
      Finish(cur, pos);
      cur = newMesh(pos);
    } else if (parentSeen) {
      Finish(cur, buffer->TokenStart());
      cur = newMesh(buffer->TokenStart());
      parentSeen = false;
    }
  }
  // The unfinished submodel may already stand at the front of a chain: take it out first.
  if (head_ == cur) head_ = cur->nextSibling;
  // Checking the front is enough: links are made at the front, and no other submodel is linked
  // while this one is open.
  if (cur->parent && cur->parent->firstChild == cur) cur->parent->firstChild = cur->nextSibling;
  delete cur;
  SetSpanEnd(end);
  pos = end;
  return 0;
}

void SymModel::WriteTo(SymStream& out) const {
  if (!(flags & symflag::Active)) return;
  for (const SymItem* c = firstChild; c; c = c->Next()) c->WriteTo(out);
}

void TransformPoint(SymPoint& p, const double* m) {
  // The old coordinates are copied first because each result needs all three.
  const double x = p.x, y = p.y, z = p.z;
  p.x = x * m[0] + y * m[4] + z * m[8] + m[12];
  p.y = x * m[1] + y * m[5] + z * m[9] + m[13];
  p.z = x * m[2] + y * m[6] + z * m[10] + m[14];
}

// Red is the lowest byte: 0x0A1464 gives "100 20 10".
std::string FormatColorBytes(uint32_t colour) {
  return std::to_string(colour & 0xFF) + " " + std::to_string(colour >> 8 & 0xFF) + " " +
         std::to_string(colour >> 16 & 0xFF);
}

bool SaveModelToFile(const SymModel& model, const std::string& fileName, std::string* error) {
  // The text is built in memory first, so a refused number is noticed before the target file is
  // touched.
  SymStringStream out;
  plat::NumberSink sink;
  model.WriteTo(out);
  if (sink.Refused() > 0) {
    // A vertex cannot leave its triangle nor the count before it: the model is not saved, and the
    // first submodel whose text holds such a number is named.
    std::string bad;
    for (const SymMesh* mesh : model.SubmodelNameList()) {
      sink.Mark();
      // Runs only for its effect on the sink; the text is dropped. The condition mirrors
      // SymMesh::WriteTo, as only rebuilt submodels format numbers.
      if (mesh->IsModified() && !(mesh->flags & symflag::Converted)) (void)mesh->Lines();
      if (sink.EntrySpoiled()) {
        bad = mesh->name;
        break;
      }
    }
    if (error)
      *error = "Nie zapisano "_cp.data() + fileName + ": submodel " + bad +
               " ma liczbę nieokreśloną lub zbyt dużą."_cp.data();
    return false;
  }
  return plat::WriteFileAtomic(plat::Root().ResolveUser(fileName), out.text, error);
}

SymMesh* ModelTextureAt(SymItem* modelFile, int n) {
  // The cast also gives null for a null item or a file of another kind; n counts from 0.
  auto* model = dynamic_cast<SymModel*>(modelFile);
  if (!model || n < 0 || static_cast<size_t>(n) >= model->SubmodelNameList().size()) return nullptr;
  return model->SubmodelNameList()[static_cast<size_t>(n)];
}
