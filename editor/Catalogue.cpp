/*
 * Lists the scenery files found under a folder and keeps a dBase table that gives each file name
 * its parameter string, tags and description. Scanning yields names with '/' separators, and the
 * table code also lower-cases them, so a lookup compares both sides in one form. Lookups share a
 * single table object that opens on first use and stays open between calls. Writers close that
 * shared view first, reopen the table for writing and close it again, so the next lookup opens it
 * afresh. Field reads act on the table's current record, so each search must leave the table
 * standing on its match.
 */
#include "editor/Catalogue.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <unordered_set>

#include "common/Dbf.h"
#include "common/Funkcje.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"

namespace editor {

namespace {

// Strips trailing spaces and NULs but only spaces in front; a field of nothing but blanks comes
// back empty.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t a = 0;
  while (a < s.size() && s[a] == ' ') ++a;
  return s.substr(a);
}

// The form of a name the object table keeps: lower case with '/' separators.
std::string TableName(std::string_view name) {
  std::string s = plat::LowerCase1250(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// substr clamps to the length of s, so a text shorter than the prefix simply compares unequal.
bool Begins(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string UserPath(std::string_view name) { return plat::PathTo1250(plat::Root().ResolveUser(name)); }

int32_t RevOf(const DBFile& t) { return int32_t(TextToFloat(Trimmed(t.GetString("REV")))); }

// Depth first: a folder's own files are added before those of its subfolders, which are gathered
// in `folders` and scanned at the end.
void ScanInto(const std::filesystem::path& dir, const std::string& prefix, std::vector<std::string>& names,
              std::unordered_set<std::string>& listed, const std::set<std::string>& skip,
              std::set<std::filesystem::path>& visited) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(dir, ec);
  // The canonical path is the key, so a link back to a folder already scanned ends the recursion
  // instead of looping. A folder that cannot be resolved is passed over silently.
  if (ec || !visited.insert(real).second) return;
  std::vector<std::pair<std::string, std::filesystem::path>> folders;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string& raw = it->path().native();
    const size_t slash = raw.rfind('/');
    const std::string_view leaf = std::string_view(raw).substr(slash == std::string::npos ? 0 : slash + 1);
    // A separate error code, because `ec` is the loop condition: one entry whose type cannot be
    // read must not end the scan of the folder.
    std::error_code typeError;
    if (it->is_directory(typeError)) {
      if (!leaf.empty() && leaf[0] != '.') folders.emplace_back(plat::PathTo1250(it->path().filename()), it->path());
      continue;
    }
    // The extension is plain ASCII: it is tested on the disk name before any conversion.
    if (leaf.size() < 4 || leaf[leaf.size() - 4] != '.') continue;
    char ext[4] = {};
    for (int i = 0; i < 3; ++i) ext[i] = char(std::toupper(static_cast<unsigned char>(leaf[leaf.size() - 3 + i])));
    const std::string_view e(ext, 3);
    const bool inc = e == "INC";
    if (!inc && e != "T3D" && e != "E3D") continue;
    std::string name = prefix;
    if (std::all_of(leaf.begin(), leaf.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      name += leaf;  // plain ASCII reads the same in both encodings
    else
      name += plat::PathTo1250(it->path().filename());
    // Tested before the separators are changed, so `skip` must hold names joined with backslashes,
    // such as "scenery\tr\x.inc". It applies to INC files only.
    if (inc && skip.count(name)) continue;
    for (char& c : name)
      if (c == '\\') c = '/';
    if (listed.insert(name).second) names.push_back(std::move(name));
  }
  for (const auto& [file, path] : folders) ScanInto(path, prefix + file + "\\", names, listed, skip, visited);
}

}  // namespace

// Expects the table form of a name, lower case with '/'. Beyond the two subfolders tested first,
// only files directly in scenery/ qualify, and the first two letters of the file name decide:
// "scenery/mk1.inc" is 15 characters, just long enough, and gives NXYZAT with tag 18. A tag of 0
// means none is set.
std::optional<Signature> SignatureFor(std::string_view plik) {
  if (Begins(plik, "scenery/tr/")) return Signature{plik.substr(11, 2) == "we" ? "-XYZA" : "XYZAT", 0};
  if (Begins(plik, "scenery/tra/")) return Signature{"TXYZA", 0};
  if (!Begins(plik, "scenery/") || plik.find('/', 8) != std::string_view::npos || plik.size() < 15)
    return std::nullopt;
  const std::string_view two = plik.substr(8, 2);
  if (two == "mk" || two == "ms") return Signature{"NXYZAT", 18};
  if (two == "sk" || two == "ss") return Signature{"NXYZAT", 4};
  if (two == "tk" || two == "ts") return Signature{"NXYZAT", 19};
  if (two == "zk" || two == "zs" || two == "sz") return Signature{"NXYZAT", 0};
  if (two == "sb") return Signature{"NXYZATS", 20};
  if (two == "ps") return Signature{"NXYZATS", 0};
  return std::nullopt;
}

// Swaps a final ".inc" in any case for "_.jpg", so "tree.inc" becomes "tree_.jpg" inside the
// catalogue folder; other names only get the folder in front.
std::string CataloguePreviewName(const std::string& name) {
  std::string s = std::string(kCatalogueFolder) + "\\" + name;
  if (s.size() >= 4 && plat::LowerCase1250(std::string_view(s).substr(s.size() - 4)) == ".inc")
    s = s.substr(0, s.size() - 4) + "_.jpg";
  return s;
}

void ScanCatalogueFolder(const std::string& folder, std::vector<std::string>& names,
                         const std::set<std::string>& skip) {
  std::optional<std::filesystem::path> dir = plat::Root().Resolve(folder);
  if (!dir) return;
  // Seeded with the names already in the list, so scanning several folders into one list adds no
  // name twice.
  std::unordered_set<std::string> listed(names.begin(), names.end());
  std::set<std::filesystem::path> visited;
  ScanInto(*dir, folder.empty() ? std::string() : folder + "\\", names, listed, skip, visited);
}

Catalogue::Catalogue() : tags_(std::make_unique<DBFile>()), objects_(std::make_unique<DBFile>()) {}
Catalogue::~Catalogue() = default;

std::vector<CatalogueTag> Catalogue::LoadTags() {
  std::vector<CatalogueTag> out;
  if (!plat::Root().Exists(kTagTable)) return out;
  if (!tags_->Open(UserPath(kTagTable), dbReadShared)) return out;
  const int name = tags_->FieldIndex("TAGPL"), id = tags_->FieldIndex("TAGID");
  if (name >= 0 && id >= 0)
    for (int32_t i = 1; i <= tags_->RecordCount(); ++i) {
      tags_->Go(i);
      if (tags_->Failed()) break;
      out.push_back({Trimmed(tags_->GetString(name)), int32_t(tags_->GetInteger(id))});
    }
  tags_->Close();
  return out;
}

// Probes with a table object of its own and leaves objects_ alone. An open lookup answers at once,
// since it was opened only after this check had passed.
bool Catalogue::ObjectTableUsable() {
  if (lookupOpen_) return true;
  if (!plat::Root().Exists(kObjectTable)) return false;
  DBFile t;
  if (!t.Open(UserPath(kObjectTable), dbReadShared)) return false;
  const bool ok = t.FieldLengthByName("PLIK") >= 100 && t.FieldLengthByName("REV") >= 4 &&
                  t.FieldLengthByName("PARAM") >= 12 && t.FieldLengthByName("TAG1") >= 4;
  t.Close();
  return ok;
}

std::vector<std::string> Catalogue::TableNames() {
  std::vector<std::string> out;
  if (!OpenForLookup()) return out;
  for (int32_t i = 1; i <= objects_->RecordCount(); ++i) {
    objects_->Go(i);
    if (objects_->Failed()) break;
    std::string s = Trimmed(objects_->GetString("PLIK"));
    if (!s.empty()) out.push_back(std::move(s));
  }
  return out;
}

bool Catalogue::OpenForLookup() {
  if (lookupOpen_) return true;
  if (!ObjectTableUsable()) return false;
  if (!objects_->Open(UserPath(kObjectTable), dbReadShared)) return false;
  // The index is kept with the table until the table changes; a table whose index cannot be
  // made is searched record by record.
  indexed_ = objects_->SetIndex(true, "PLIK,PARAM") && objects_->IndexHasField("PLIK");
  lookupOpen_ = true;
  return true;
}

// Must run before objects_ is opened for writing; it also drops the index state, which the next
// lookup sets up again.
void Catalogue::TableChanged() {
  if (lookupOpen_) objects_->Close();
  lookupOpen_ = indexed_ = false;
}

std::optional<CatalogueEntry> Catalogue::Find(const std::string& name) {
  if (!OpenForLookup()) return std::nullopt;
  const std::string key = TableName(name);
  bool found = false;
  if (indexed_) {
    found = objects_->LocateFirst("PLIK", key);
  } else {
    // `!found` is tested before the next Go, so the table stays on the matching record for the
    // reads below.
    for (int32_t i = 1; i <= objects_->RecordCount() && !found; ++i) {
      objects_->Go(i);
      if (objects_->Failed()) break;
      found = Trimmed(objects_->GetString("PLIK")) == key;
    }
  }
  if (!found) return std::nullopt;
  CatalogueEntry e;
  // Empty slots are left out, so 18, 0, 4 in the fields gives the tags 18 and 4.
  for (const char* f : {"TAG1", "TAG2", "TAG3", "TAG4", "TAG5"})
    if (int32_t t = int32_t(objects_->GetInteger(f)); t != 0) e.tags.push_back(t);
  e.param = Trimmed(objects_->GetString("PARAM"));
  e.package = Trimmed(objects_->GetString("PACZKA"));
  e.description = Trimmed(objects_->GetString("OPIS"));
  return e;
}

bool Catalogue::WriteNames(const std::vector<std::string>& names) {
  // Asked before TableChanged, while an open lookup can still answer without probing the file.
  const bool usable = ObjectTableUsable();
  TableChanged();
  DBFile& t = *objects_;
  const std::string file = UserPath(kObjectTable);
  if (usable) {
    if (!t.Open(file, dbReadWrite)) return false;
    std::unordered_set<std::string> present;
    for (int32_t i = 1; i <= t.RecordCount(); ++i) {
      t.Go(i);
      if (t.Failed()) break;
      present.insert(Trimmed(t.GetString("PLIK")));
    }
    for (const std::string& n : names) {
      const std::string key = TableName(n);
      // The insert covers rows already in the table as well as repeats within `names`, so existing
      // rows keep their data.
      if (!present.insert(key).second) continue;
      t.Append(1);
      t.SetString("PLIK", key);
      t.SetString("REV", "0");
    }
  } else {
    if (!t.Create(file, kObjectTableFields) || !t.Open(file, dbReadWrite)) return false;
    for (const std::string& n : names) {
      t.Append(1);
      t.SetString("PLIK", TableName(n));
      t.SetString("REV", "0");
    }
  }
  for (int32_t i = 1; i <= t.RecordCount(); ++i) {
    t.Go(i);
    if (t.Failed()) break;
    // REV 0 marks a row still waiting for its signature. Rows with another value are left as they
    // are; a row whose name matches no pattern stays at 0 and is tried again on the next write.
    if (RevOf(t) != 0) continue;
    const std::optional<Signature> s = SignatureFor(Trimmed(t.GetString("PLIK")));
    if (!s) continue;
    t.SetString("PARAM", s->param);
    if (s->tag) t.SetInteger("TAG1", s->tag);
    t.SetString("REV", "1");
  }
  // The rows were written without the index attached, so it is rebuilt over the final contents.
  // Failing to make it does not fail the write, as lookups can search record by record.
  if (t.SetIndex(true, "PLIK,PARAM")) t.Reindex();
  const bool ok = t.Close() && !t.Failed();
  return ok;
}

// Puts the tag in the first empty slot of the five. With 18 in TAG1 and TAG2 empty, adding 4 fills
// TAG2 and returns true, while adding 18 again returns false, as do a full row, an unknown name
// and a tag of 0.
bool Catalogue::AddTag(const std::string& name, int32_t tag) {
  if (tag < 0 || !ObjectTableUsable()) return false;
  TableChanged();
  DBFile& t = *objects_;
  if (!t.Open(UserPath(kObjectTable), dbReadWrite)) return false;
  const std::string key = TableName(name);
  bool found = false;
  for (int32_t i = 1; i <= t.RecordCount() && !found; ++i) {
    t.Go(i);
    if (t.Failed()) break;
    found = Trimmed(t.GetString("PLIK")) == key;
  }
  bool added = false;
  if (found) {
    for (const char* f : {"TAG1", "TAG2", "TAG3", "TAG4", "TAG5"}) {
      const int64_t v = t.GetInteger(f);
      if (v == tag) break;
      if (v == 0) {
        added = t.SetInteger(f, tag);
        break;
      }
    }
  }
  if (t.SetIndex(true, "PLIK,PARAM") && added) t.Reindex();
  t.Close();
  return added;
}

}  // namespace editor
