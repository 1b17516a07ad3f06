#include "scenery/Structuretree.h"

#include <filesystem>
#include <iterator>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symlist.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"

namespace fs = std::filesystem;

namespace launcher {

namespace {

// The node number a pack carries (one more than the number: a null node is none).
void* NodeMark(int32_t node) { return reinterpret_cast<void*>(static_cast<uintptr_t>(node) + 1); }

// How often the worker tells the progress window how far it got.
constexpr int32_t kCountStep = 4096;

}  // namespace

void StructureTree::Fill(int32_t node, SymItem* first, int mode, std::atomic<int32_t>* added) {
  if (!first) return;
  int32_t count = added ? added->load(std::memory_order_relaxed) : 0;
  auto add = [&](SymItem* entry, int32_t parent) {
    const auto number = static_cast<int32_t>(nodes.size());
    const uint8_t type = entry->TypeId();
    nodes.push_back({entry, parent, type});
    entry->AttachTreeNode(NodeMark(number));
    if (added && (++count % kCountStep) == 0) added->store(count, std::memory_order_relaxed);
    return number;
  };
  if (mode == 0) {
    // The scenery's count of its statements: the data is made once, not grown step by step.
    if (const auto* scenery = dynamic_cast<const SymScenery*>(first))
      nodes.reserve(nodes.size() + static_cast<size_t>(scenery->ItemCount()));
    add(first, node);
    if (added) added->store(count, std::memory_order_relaxed);
    if (SymItem* own = first->FirstChild()) Fill(node, own, 1, added);
    return;
  }
  // Modes 1 and 2 differ only in the node given: the root level, or the node the entries go under.
  // The chains still to finish, each with the node its entries stand under: an explicit list, so
  // blocks nested however deep take no call per level.
  struct Chain {
    SymItem* next;
    int32_t parent;
  };
  std::vector<Chain> open;
  open.push_back({first, node});
  while (!open.empty()) {
    Chain& chain = open.back();
    SymItem* entry = chain.next;
    if (!entry) {
      open.pop_back();
      continue;
    }
    chain.next = entry->Next();
    const int32_t made = add(entry, chain.parent);
    if (SymItem* children = entry->FirstChild()) open.push_back({children, made});
  }
  if (added) added->store(count, std::memory_order_relaxed);
}

int32_t StructureTree::NodeOf(const SymItem* pack) const {
  if (!pack) return -1;
  auto* asPack = const_cast<SymItem*>(pack)->AsPack();
  if (!asPack) return -1;
  const auto mark = reinterpret_cast<uintptr_t>(asPack->TreeNode());
  if (mark == 0 || mark > nodes.size()) return -1;
  const auto node = static_cast<int32_t>(mark - 1);
  // A mark of an earlier tree: the node it names now stands for another entry.
  return nodes[static_cast<size_t>(node)].entry == pack ? node : -1;
}

int32_t StructureTree::ChildNode(int32_t parent, const SymItem* entry) const {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].entry == entry && nodes[i].parent == parent) return static_cast<int32_t>(i);
  return -1;
}

const char* NodeText(uint8_t type) {
  static constexpr const char* kTexts[] = {
      "Item //ogólny element"_cp.data(),
      "Pack //opakowanie innych elementów"_cp.data(),
      "File //informacje o pliku"_cp.data(),
      "Remark //blok komentarza"_cp.data(),
      "Scenery //główny plik scenerii"_cp.data(),
      "Error //błędny wpis"_cp.data(),
      "NodeTrack //tor"_cp.data(),
      "NodeTraction //trakcja"_cp.data(),
      "NodeTractionPowerSource //zasilanie trakcji"_cp.data(),
      "NodeDynamic //model ruchomy"_cp.data(),
      "NodeModel //model nieruchomy z animacją"_cp.data(),
      "NodeTerrain //model terenu"_cp.data(),
      "NodeTriangles //trójkąty"_cp.data(),
      "NodeTriangle_Strip //wielokąt"_cp.data(),
      "NodeTriangle_Fan //wielokąt"_cp.data(),
      "NodeLines //lista linii"_cp.data(),
      "NodeLine_Strip //łamana"_cp.data(),
      "NodeLine_Loop //łamana zamknięta"_cp.data(),
      "NodeMemCell //komórka pamięci"_cp.data(),
      "NodeEventLauncher //wyzwalacz zdarzeń"_cp.data(),
      "NodeSound //dźwięk"_cp.data(),
      "Event //zdarzenie"_cp.data(),
      "TrainSet //zestaw pojazdów"_cp.data(),
      "Include //dołączenie pliku"_cp.data(),
      "Origin //translacja kolejnych"_cp.data(),
      "Rotate //obrócenie kolejnych"_cp.data(),
      "Description //opis scenerii"_cp.data(),
      "Camera //ustawienie kamery"_cp.data(),
      "Time //ustawienie czasu"_cp.data(),
      "Sky //tekstura nieba"_cp.data(),
      "FirstInit //uruchomienie scenerii"_cp.data(),
      // Types the table of the original tool left out.
      "Config //ustawienia symulatora"_cp.data(),
      "Unknown //nieznane polecenie"_cp.data(),
      "IncludeFile //plik dołączany"_cp.data(),
      "Texture //plik tekstury"_cp.data(),
      "ModelFile //plik modelu"_cp.data(),
      "TextFile //plik tekstowy"_cp.data(),
      "SoundFile //plik dźwiękowy"_cp.data(),
      "VehicleFile //plik pojazdu"_cp.data(),
  };
  if (type == symtype::Atmo) return "Atmo //parametry tła i mgły"_cp.data();
  if (type == symtype::Light) return "Light //parametry światła dziennego"_cp.data();
  return type < std::size(kTexts) ? kTexts[type] : kTexts[0];
}

std::string EntryText(const SymItem& entry, int mode) {
  if (const auto* error = dynamic_cast<const SymError*>(&entry)) {
    // An unreadable statement whose text holds nothing before or after its fault shows "?".
    return error->Text(mode);
  }
  switch (mode) {
    case 0:
    case 1:
      return entry.Text();
    default:
      return "";
  }
}

int ShowLimit(const std::string& setting) {
  size_t b = 0, e = setting.size();
  while (b < e && static_cast<unsigned char>(setting[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(setting[e - 1]) <= 32) --e;
  const auto value = plat::IniTextToInteger(std::string_view(setting).substr(b, e - b));
  if (!value || *value < 0) return 10000;
  return *value > INT32_MAX ? INT32_MAX : static_cast<int>(*value);
}

std::string IncludeHeader(const SymItem& entry, const std::string& fileWord, const std::string& lineWord,
                          const std::string& entryWord) {
  const SymPack* owner = entry.Owner();
  if (!owner || owner->TypeId() != symtype::Include) return "";
  const auto& include = static_cast<const SymInclude&>(*owner);
  std::string statement = EntryText(include, 0);
  while (!statement.empty() && (statement.back() == '\n' || statement.back() == '\r')) statement.pop_back();
  // Every line is a comment: the header goes with the entry's text when it is edited.
  std::string header = "//" + fileWord + " " + include.FileName() + "\r\n//" + lineWord + " " +
                       std::to_string(include.line) + "\r\n//" + entryWord + " " + statement + "\r\n";
  for (int n = 1; n < include.Count(); ++n)
    header += "//(p" + std::to_string(n) + ")=" + std::string(include.Word(n)) + "\r\n";
  return header;
}

namespace {

// Marks changed the file whose statements `entry` stands among: the include's file, a file, or
// the scenery. An entry read from an edited text reads from that text, not from the file.
void MarkFileChanged(SymItem& entry) {
  for (SymPack* owner = entry.Owner(); owner; owner = owner->Owner()) {
    const uint8_t t = owner->TypeId();
    if (t == symtype::Include) {
      if (SymFile* file = static_cast<SymInclude*>(owner)->file) file->flags |= symflag::Modified;
      return;
    }
    if (t == symtype::File || t == symtype::Scenery) {
      owner->flags |= symflag::Modified;
      return;
    }
  }
}

}  // namespace

namespace {

// The text an entry was read from (or is rebuilt to), every line that is not a comment yet made
// one; no line end after the last line.
std::string CommentedOut(const SymItem& entry) {
  std::string_view text = entry.SourceSpan();
  std::string rebuilt;
  if (text.empty() || (entry.IsModified() && entry.TypeId() != symtype::Error)) {
    rebuilt = entry.ToText();
    text = rebuilt;
  }
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(at, end - at);
    at = end;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    size_t first = 0;
    while (first < line.size() && static_cast<unsigned char>(line[first]) <= 32) ++first;
    if (first == line.size()) continue;  // blank lines go
    if (!out.empty()) out += "\r\n";
    if (line.substr(first, 2) != "//") out += "//";
    out += line;
  }
  return out;
}

}  // namespace

SymItem* ReplaceEntryText(SymItem& entry, const std::string& text) {
  SymPack* owner = entry.Owner();
  if (!owner) return nullptr;
  bool words = false;
  for (char c : text) words = words || static_cast<unsigned char>(c) > 32;
  if (!words) return nullptr;
  // The entry's own text given back (a value typed over with the one it had) changes nothing:
  // nothing is marked, nothing is offered for saving.
  const auto withoutEnd = [](std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
    return t;
  };
  if (withoutEnd(text) == withoutEnd(EntryText(entry, 0))) return nullptr;
  std::string body = text;
  if (body.back() != '\n') body += "\r\n";
  auto* buffer = new SymBuffer(owner, std::string_view(body));
  buffer->Load(true);
  // The first statement taken owns the buffer from now on; the buffer owns nothing.
  SymItem* chain = buffer->TakeChildren();
  if (!chain) {
    delete buffer;
    return nullptr;
  }
  for (SymItem* c = chain; c; c = c->Next()) c->SetOwner(owner);
  // The entry stays in the scenery and writes nothing; its text stays in the file as a comment
  // before the new one. A comment replaced by another is not kept.
  SymItem* first = chain;
  if (entry.TypeId() != symtype::Remark) {
    const std::string old = CommentedOut(entry);
    if (!old.empty()) {
      auto* remark = new SymRemark(owner);
      remark->SetComment(old);
      remark->MarkModified();
      remark->SetNext(chain);
      first = remark;
    }
  }
  entry.MarkConverted();
  SymItem::InsertChain(&entry, first, entry.Next());
  MarkFileChanged(entry);
  // A faulty entry replaced so is a comment now, no longer one of the scenery's faulty entries.
  if (CurrentScenery && CurrentScenery->HasLists())
    if (SymList* errors = CurrentScenery->List(symtype::Error)) errors->RemoveObject(&entry);
  return chain;
}

std::string ShownFileName(const std::string& fileName) {
  if (fileName.size() > 8 && plat::LowerCase1250(fileName.substr(0, 7)) == "scenery" &&
      (fileName[7] == '\\' || fileName[7] == '/'))
    return fileName.substr(8);
  return fileName;
}

namespace {

// Whether an include's own statements (not those of includes inside it) hold a change.
bool HoldsEdit(const SymPack& include) {
  std::vector<const SymItem*> open{include.firstChild};
  while (!open.empty()) {
    const SymItem* item = open.back();
    open.pop_back();
    for (; item; item = item->Next()) {
      if (item->IsModified()) return true;
      if (item->TypeId() == symtype::Include) continue;
      if (const SymItem* inner = item->FirstChild()) open.push_back(inner);
    }
  }
  return false;
}

}  // namespace

bool DiffersFromDisk(const ChangedFile& changed) {
  if (!changed.file || !changed.holder) return false;
  SymStringStream rendered;
  changed.holder->WriteChildren(rendered);
  const auto path = plat::Root().Resolve(changed.file->fileName);
  std::string onDisk;
  std::error_code ec;
  if (!path || !fs::exists(*path, ec)) return !rendered.text.empty();
  return !plat::ReadWholeFile(*path, onDisk) || onDisk != rendered.text;
}

std::vector<ChangedFile> ChangedFiles(SymScenery& scenery) {
  std::vector<ChangedFile> files;
  // A command marks what it touched; the file is changed only when the text it would be saved as
  // is not what the disk holds (a binding undone, a save made elsewhere, a value set to itself).
  auto offer = [&files](ChangedFile changed) {
    if (DiffersFromDisk(changed)) files.push_back(std::move(changed));
  };
  if (scenery.IsModified()) offer({ShownFileName(scenery.fileName), &scenery, &scenery});
  std::vector<SymItem*> open{scenery.firstChild};
  while (!open.empty()) {
    SymItem* item = open.back();
    open.pop_back();
    for (; item; item = item->Next()) {
      SymItem* inner = item->FirstChild();
      if (!inner) continue;
      if (item->TypeId() == symtype::Include) {
        auto& include = static_cast<SymInclude&>(*item);
        // Parameters beyond two are written into a changed statement as their values: such a
        // file would lose its placeholders.
        if (include.file && include.file->IsModified() && include.Count() - 1 <= 2 && HoldsEdit(include))
          offer({ShownFileName(include.file->fileName), include.file, &include});
      }
      open.push_back(inner);
    }
  }
  return files;
}

std::string SaveChangedFile(const ChangedFile& changed, const std::function<std::string(const std::string&)>& editName,
                            std::string* copy) {
  if (copy) copy->clear();
  if (!changed.file || !changed.holder) return "Brak pliku do zapisania."_cp.data();
  const std::string& name = changed.file->fileName;
  const plat::RootPath& root = plat::Root();
  const auto path = root.Resolve(name);
  // Include names come from the scenery's text: a file is written only inside the root.
  if (!path || !root.LiesInside(*path, true)) return "Plik leży poza katalogiem symulatora: "_cp.data() + name;
  SymStringStream rendered;
  changed.holder->WriteChildren(rendered);
  if (rendered.text.empty()) return "Nowa treść pliku byłaby pusta; plik pozostaje bez zmian: "_cp.data() + name;
  std::error_code ec;
  std::string backupName;
  fs::path backup;
  if (fs::exists(*path, ec)) {
    backupName = editName(name);
    const auto backupPath = root.Resolve(backupName);
    if (!backupPath || !root.LiesInside(*backupPath, true) || fs::exists(*backupPath, ec))
      return "Nie można zachować poprzedniego pliku: "_cp.data() + backupName;
    std::string old, error;
    if (!plat::ReadWholeFile(*path, old, &error) || !plat::WriteFileAtomic(*backupPath, old, &error))
      return "Nie można zachować poprzedniego pliku: "_cp.data() + error;
    backup = *backupPath;
  }
  std::string error;
  if (!SaveFileItems(*changed.file, *changed.holder, &error)) {
    // The old file stands as it was: the copy of it goes again.
    if (!backup.empty()) plat::RemoveInsideRoot(backup, ec);
    return error.empty() ? "Nie można zapisać pliku "_cp.data() + name : error;
  }
  changed.file->flags &= ~symflag::Modified;
  if (copy) *copy = backupName;
  return "";
}

std::string ShownName(std::string_view name) {
  if (name.size() <= kShownNameBytes) return std::string(name);
  return std::string(name.substr(0, kShownNameBytes)) + "... (" + std::to_string(name.size()) +
         " znaków)"_cp.data();
}

ShownNames ShownListTexts(const SymList* list) {
  ShownNames out;
  if (!list) return out;
  out.names.reserve(static_cast<size_t>(list->Count()));
  for (int i = 0; i < list->Count(); ++i) {
    const std::string text = list->TextAt(i);
    out.cut += text.size() > kShownNameBytes;
    out.names.push_back(ShownName(text));
  }
  return out;
}

}  // namespace launcher
