/*
 * Reads, edits and writes the vehicles of a scenery. The three file words go into a file set,
 * which looks the files up through the current scenery; the node's schema walks the other fields
 * in two layouts, for a vehicle in a train set or alone. Parse keeps the text its fields gave, and
 * WriteTo compares against it to choose between the source bytes and fresh output. A skin change
 * may also rename the vehicle and move its key in the vehicle list.
 */
#include "scenery/Symdynamic.h"

#include <random>

#include "platform/Text1250.h"
#include "scenery/Symscenery.h"
#include "scenery/Symschema.h"
#include "scenery/Symstatements.h"
#include "scenery/Symtrainset.h"

namespace {

std::function<int()>& SuffixGenerator() {
  static std::function<int()> generator;
  return generator;
}

// An installed generator takes precedence; the random engine is only created once a suffix is
// needed without one.
int NextSuffix() {
  if (SuffixGenerator()) return SuffixGenerator()();
  static std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(10000, 69999)(engine);
}

SymFile* Find(SymItem* item, int kind, const std::string& name) {
  return SymScenery::FindOrLoadFile(CurrentScenery, item, kind, false, name);
}

// A key no vehicle is named.
constexpr std::string_view kPlaceholderKey = "%%34ncth023##";

}  // namespace

void SymNodeDynamic::SetSuffixGenerator(std::function<int()> generator) {
  SuffixGenerator() = std::move(generator);
}

// ---------------------------------------------------------------------------------------------
// The file set

int SymDynamic::Read(SymBuffer& buffer, SymPos& pos, SymItem& statement) {
  buffer.NextToken(pos, folderAsRead);
  folder = plat::UpperCase1250(folderAsRead);
  buffer.NextToken(pos, skin);
  buffer.NextToken(pos, model);
  // A disabled vehicle never reaches the simulator: its files are not looked for, so it makes
  // no missing file.
  if (!statement.IsActive()) return 0;
  LoadSkinFile(&statement);
  LoadFiles(&statement);
  return 0;
}

namespace {
thread_local bool upperCaseFolders = false;
}  // namespace

// The earlier value is saved, so a nested object's end leaves the switch on until the outermost
// one goes.
VehicleFoldersUpperCase::VehicleFoldersUpperCase() : was_(upperCaseFolders) { upperCaseFolders = true; }
VehicleFoldersUpperCase::~VehicleFoldersUpperCase() { upperCaseFolders = was_; }
bool VehicleFoldersUpperCase::On() { return upperCaseFolders; }

std::string SymDynamic::Text() const {
  const bool asRead =
      !upperCaseFolders && !folderAsRead.empty() && plat::EqualNoCase1250(folderAsRead, folder);
  return (asRead ? folderAsRead : folder) + ' ' + skin + ' ' + model;
}

// The path takes skin exactly as it stands now, so SetSkin must call this before it strips the
// extension.
void SymDynamic::LoadSkinFile(SymItem* item) {
  skinFile = Find(item, symtype::Texture, std::string(symfolder::Dynamic) + folder + "\\" + skin);
}

void SymDynamic::LoadFiles(SymItem* item) {
  LoadPhysicsFile(item);
  LoadModelFile(item);
}

void SymDynamic::LoadPhysicsFile(SymItem* item) {
  physicsFile = Find(item, symtype::VehicleFile,
                     std::string(symfolder::Dynamic) + folder + "\\" + model + "." + DefaultPhysicsExt);
}

void SymDynamic::LoadModelFile(SymItem* item) {
  modelFile =
      Find(item, symtype::VehicleFile, std::string(symfolder::Dynamic) + folder + "\\" + model + ".MMD");
}

// The pointers are only dropped, since the scenery's file index owns the objects.
void SymDynamic::Clear() {
  folder.clear();
  folderAsRead.clear();
  skin.clear();
  model.clear();
  physicsFile = modelFile = skinFile = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The vehicle node

char SymNodeDynamic::ParamSchema(int& index, SymField& f, int&) {
  // The flag alone picks the layout, so trainSet can still be null and is tested before its
  // velocity is taken.
  const bool inSet = flags & symflag::InTrainSet;
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(files);
      return 'F';
    case 2:
      if (!inSet) {
        f.Set(trackName);
        return 'S';
      }
      // There is no track name in a set; moving the index on makes the next step 4, so the offset
      // is not handled twice.
      index = 3;
      [[fallthrough]];
    case 3:
      f.Set(offset);
      return 'D';
    case 4:
      f.Set(occupancy);
      return 'O';
    case 5:
      // Occupancy was filled in by step 4; the first nonzero one is kept here and later changes
      // leave it alone.
      if (firstOccupancy == 0) firstOccupancy = occupancy;
      if (inSet) {
        if (trainSet) velocity = trainSet->velocity;
        f.Set(coupling);
        return 'G';
      }
      coupling.Parse("0");
      f.Set(velocity);
      return 'P';
    case 6:
      // A count without a type is written as 0, and step 7 then leaves the type out: 20 with an
      // empty type gives "0 enddynamic".
      if (loadType.empty()) loadCount = 0;
      f.Set(loadCount);
      return 'W';
    case 7:
      if (loadCount != 0) {
        f.Set(loadType);
        return 'S';
      }
      index = 8;
      [[fallthrough]];
    case 8:
      f.Word("enddynamic");
      return '=';
    default:
      return '^';
  }
}

void SymNodeDynamic::MarkModified() {
  SymItem::MarkModified();
  if (trainSet) trainSet->MarkModified();
}

int SymNodeDynamic::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  const int result = SymNode::Parse(buffer, pos, inComment);
  // An empty text marks a failed or inactive statement, which WriteTo then never copies from the
  // source here.
  readText_ = result == 0 && IsActive() ? FieldsText() : std::string();
  return result;
}

std::string SymNodeDynamic::FieldsText() const { return HeadText() + SchemaText(*this, true); }

void SymNodeDynamic::WriteTo(SymStream& out) const {
  // Vehicles are written from their fields; fields that still write what was read keep the bytes
  // that were read, as every statement nothing changed does.
  if (IsActive() && !IsConverted() && ErrorCode() == 0 && !readText_.empty() && FieldsText() == readText_) {
    if (const std::string_view span = SourceSpan(); !span.empty()) {
      out.Write(span);
      return;
    }
  }
  SymNode::WriteTo(out);
}

void SymNodeDynamic::SetSkin(std::string_view skinName) {
  // The library names the texture file with its extension; the simulator is given the name
  // without it, as the scenery text writes texture names.
  const std::string skinBefore = files.skin, nameBefore = Name();
  files.skin = skinName;
  files.LoadSkinFile(this);
  files.skin = StripTextureExt(skinName);
  // The file was found without regard to case: the text keeps the case it was written in.
  if (plat::EqualNoCase1250(files.skin, skinBefore)) files.skin = skinBefore;
  const bool driven = occupancy == 2 || occupancy == 3;
  std::string name = Name();
  // The part after the first '-' is rebuilt from the digits of the skin's file name: "EU07-424"
  // with skin "x\303e-1052.dds" becomes "EU07-1052". Path and extension are cut first, so their
  // digits do not count; a skin without '-' gives all its digits.
  if (driven && name.find('-') != std::string::npos) {
    name.resize(name.find('-') + 1);
    std::string s(skinName);
    if (auto p = s.rfind('\\'); p != std::string::npos) s.erase(0, p + 1);
    if (auto p = s.rfind('.'); p != std::string::npos) s.resize(p);
    if (auto p = s.find('-'); p != std::string::npos) s.erase(0, p + 1);
    for (char c : s)
      if (c >= '0' && c <= '9') name += c;
    // A stripped model ending in '-' and one or two characters adds that ending, so "303E-A" adds
    // "-A".
    const std::string t = StripVehicleSuffix(plat::UpperCase1250(files.model));
    if (t.size() > 2 && t[t.size() - 2] == '-')
      name += t.substr(t.size() - 2);
    else if (t.size() > 2 && t[t.size() - 3] == '-')
      name += t.substr(t.size() - 3);
    SetNodeName(name);
  }
  if (files.skin == skinBefore && Name() == nameBefore) return;  // the vehicle is as it was
  MarkModified();
  if (!CurrentScenery || !CurrentScenery->HasLists()) return;
  SymList* vehicles = CurrentScenery->List(symtype::Dynamic);
  // The vehicle's entry waits under the placeholder while names are tested. If Rekey fails, the
  // name set above stays, unchecked for duplicates.
  if (!vehicles->Rekey(this, kPlaceholderKey)) return;
  // Each candidate is tested in turn; the attempts are bounded, then a counter decides.
  std::string candidate = name;
  auto taken = [&](const std::string& n) {
    SymItem* other = vehicles->ObjectOf(n);
    return other && other != this;
  };
  // The plain name is tried first, and each suffix is added to it, not to the last candidate. From
  // attempt 100000 the numbers run 70000, 70001 and so on, above the default generator's range and
  // without repeats.
  for (int attempt = 0; taken(candidate); ++attempt)
    candidate = name + "." + std::to_string(attempt < 100000 ? NextSuffix() : 70000 + attempt - 100000);
  SetNodeName(candidate);
  vehicles->Rekey(this, candidate);
}
