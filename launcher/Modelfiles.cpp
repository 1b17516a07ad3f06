#include "launcher/Modelfiles.h"

#include <algorithm>
#include <unordered_set>

#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symlist.h"
#include "scenery/Symnode.h"
#include "scenery/Symscenery.h"

namespace launcher {

namespace {

// A text model beyond this is no model of a scenery object; its textures are not looked for.
constexpr uint64_t kMaxModelBytes = uint64_t(64) << 20;

bool NamesNothing(std::string_view name) {
  return name.empty() || plat::EqualNoCase1250(name, "none") || name.find('(') != std::string_view::npos;
}

int ListedFiles(SymScenery& scenery) {
  int n = 0;
  for (int id = symtype::IncludeFile; id <= symtype::SoundFile; ++id)
    if (const SymList* list = scenery.List(id)) n += list->Count();
  return n;
}

}  // namespace

std::vector<std::string> ModelTextureNames(const std::string& modelText) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  for (size_t at = modelText.find("Map:"); at != std::string::npos; at = modelText.find("Map:", at)) {
    at += 4;
    while (at < modelText.size() && blank(modelText[at]) && modelText[at] != '\n') ++at;
    size_t end = at;
    while (end < modelText.size() && !blank(modelText[end])) ++end;
    std::string name = modelText.substr(at, end - at);
    if (NamesNothing(name) || !seen.insert(plat::UpperCase1250(name)).second) continue;
    names.push_back(std::move(name));
  }
  return names;
}

int EnterModelFiles(SymScenery& scenery) {
  const int before = ListedFiles(scenery);
  // The set is every file of every include as loaded with its parameters: "Wczytaj wszystkie
  // include", which the manifest buttons wait for, leaves the includes that take parameters
  // unread, and with them the model nodes (and every other file) they name. They are loaded
  // here; an include loaded already stays as it is.
  scenery.ExpandIncludes(1);
  std::unordered_set<std::string> modelsRead;
  // The model nodes of the main file and of every include expanded into the scenery: the type
  // lists hold the main file's.
  std::vector<SymNodeModel*> nodes;
  std::vector<SymItem*> open{scenery.firstChild};
  while (!open.empty()) {
    SymItem* item = open.back();
    open.pop_back();
    for (; item; item = item->Next()) {
      const uint8_t type = item->TypeId();
      if (type == symtype::Model || type == symtype::Terrain)
        if (auto* node = dynamic_cast<SymNodeModel*>(item); node && node->IsActive()) nodes.push_back(node);
      if (SymItem* inner = item->FirstChild()) open.push_back(inner);
    }
  }
  for (SymNodeModel* node : nodes) {
    const std::string model(node->ModelFile()), texture(node->Texture());
    if (!NamesNothing(texture))
      SymScenery::FindOrLoadFile(&scenery, node, symtype::Texture, false, "textures\\" + texture);
    if (NamesNothing(model)) continue;
    SymFile* file = SymScenery::FindOrLoadFile(&scenery, node, symtype::ModelFile, false, "models\\" + model);
    if (!file || !modelsRead.insert(plat::UpperCase1250(file->fileName)).second) continue;
    // The textures of a text model: its "Map:" lines.
    if (!plat::EndsWithNoCase1250(file->fileName, ".t3d")) continue;
    const auto path = plat::Root().Resolve(file->fileName);
    std::string text;
    if (!path || !plat::ReadWholeFile(*path, text, nullptr, kMaxModelBytes)) continue;
    for (const std::string& name : ModelTextureNames(text))
      SymScenery::FindOrLoadFile(&scenery, node, symtype::Texture, false, "textures\\" + name);
  }
  return ListedFiles(scenery) - before;
}

}  // namespace launcher
