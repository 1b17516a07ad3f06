#pragma once
// DynamicInfo: the vehicle library of "dynamic\". It owns the index ".\dynamic\textures.ini",
// built by scanning the folders "dynamic\<group>\<folder>\" and their description lists
// "textures.txt", and answers from it: a model's type name, a scenery vehicle's type entry, cab
// kinds, and the skin a scenery vehicle should wear. It also keeps the default lists the launcher
// hands over, the replacement list of missing vehicles and the skins already given out.
//
// Names match without case; values and fixed keywords compare exactly. Every name that comes
// from a description list, a model definition or a joining rule reaches the disk through the
// root resolver, so a name leaving the root is a missing file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Ini.h"
#include "platform/Text1250.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"

using TextLines = std::vector<std::string>;

// What the library needs to know of a scenery vehicle.
struct VehicleRef {
  std::string folder;  // the vehicle folder below "dynamic\" as the scenery names it
  std::string model;   // the model name as written
  std::string skin;    // the skin file's name after its last '\'; "" when it has none
};
// The names of a scenery vehicle's file set.
VehicleRef VehicleRefOf(const SymDynamic& vehicle);

class DynamicInfo : public SymVehicleLibrary {
 public:
  // Makes sure ".\dynamic\" exists and opens the index; its [MODELS] section gives the models
  // list and the folder counts. Nothing is scanned.
  DynamicInfo();
  ~DynamicInfo() override;

  // "FOLDER\MODEL=folder\model" entries (the missing vehicle upper-cased).
  SymList replacements;

  const SymList& ReplacementList() const override { return replacements; }
  // The vehicle that replaces a missing one ("" when none), looked up without case.
  std::string ReplacementFor(std::string_view folderAndModel) const {
    return replacements.ValueOf(folderAndModel);
  }

  // Each default list becomes a copy of the given one, or none.
  void SetDefaultLists(const TextLines* models, const TextLines* types, const TextLines* changes);
  const TextLines* DefaultModels() const { return defaultModels_ ? &*defaultModels_ : nullptr; }
  const TextLines* DefaultTypes() const { return defaultTypes_ ? &*defaultTypes_ : nullptr; }

  // Forgets the skins given to unique vehicles, so the next scenery may use each again.
  void ClearUsage() override { used_.clear(); }
  bool IsUsed(std::string_view textureKey) const { return used_.count(std::string(textureKey)) > 0; }

  // The name=value lines of the index's [MODELS] section, read from the file now.
  void ReloadModels(TextLines& list) const;
  // "<folder key>=<vehicles>" lines, sorted.
  void FolderCounts(TextLines& list) const;
  // The models list: one entry per known model key.
  const TextLines& Models() const { return models_; }
  // 0 no cab, 1 a cab, 2 a cab with an interior: the [CAB] value of a model key.
  int CabKind(std::string_view modelKey) const;

  // The type name of a model name (by the type changes list, whole name first, then shorter
  // prefixes down to 4 characters); the name as given when nothing matches.
  std::string VehicleTypeOf(std::string_view name) const;
  // The type entry of a scenery vehicle; "" for none.
  std::string VehicleEntry(const VehicleRef* vehicle) const;
  // The type entry cut before its first ',': the type name users see.
  std::string VehicleEntryName(const VehicleRef* vehicle) const;
  // The skin (relative to the vehicle's folder) the vehicle should wear after `previous` (the
  // vehicle before it, or null); "" when the library has no choice. A unique vehicle's skin is
  // recorded as used.
  std::string MatchVehicle(const VehicleRef& vehicle, const VehicleRef* previous);
  // The same for the vehicle references of a scenery (a reference without a skin file has the
  // skin "NONE").
  std::string MatchVehicle(const SymDynamic* vehicle, const SymDynamic* previous) override;
  std::string VehicleEntry(const SymDynamic* vehicle) const;
  std::string VehicleEntryName(const SymDynamic* vehicle) const;

  // The random draws of MatchVehicle: a number in 0..n-1. By default the process's generator.
  void SetRandomSource(std::function<uint32_t(uint32_t n)> source) { random_ = std::move(source); }

  // Full scan: rebuilds the index, "dynamic\tabor.txt", the models list and the folder counts.
  // The new index replaces the old one only once it is complete. False when a file could not
  // be written (ScanErrors says which); what could be written stands.
  bool Rescan();
  // Scans one folder into `list` (left holding its description list as processed) and adds what
  // it found to the index; with `refresh` the folder's description list is read again.
  bool ScanFolder(TextLines& list, std::string_view folderKey, bool refresh);
  // Folder scans between these two calls add to one index image, written once at the end: a
  // pass over every folder would otherwise read and write the whole index per folder. False
  // when the index could not be read (the scans then write it one by one) or written.
  bool BeginFolderScans();
  bool EndFolderScans();
  // Whether a full scan has run since construction.
  bool IsScanned() const { return scanned_; }
  // Files the last scan could not write, each with its reason.
  const TextLines& ScanErrors() const { return errors_; }

 private:
  class IndexImage;
  class FolderView;

  void OpenIndex();
  void ScanFolderInto(IndexImage& image, TextLines& list, std::string_view folderKey, bool refresh,
                      FolderView* listed = nullptr);
  void ScanVehicle(const std::string& name, const std::string& folder, TextLines& list, FolderView& view,
                   bool& changed);
  bool IndexTextureList(TextLines& list, const std::string& folder, IndexImage& image, FolderView& view);
  bool SaveList(const TextLines& list, FolderView& view, const std::string& folder);
  bool WriteIndex(const IndexImage& image);
  void AddModel(std::string line);
  uint32_t Draw(uint32_t n);

  std::optional<TextLines> defaultModels_, defaultTypes_, defaultChanges_;
  // The type changes by name; the first line in sorted order wins.
  std::map<std::string, std::string, plat::NoCaseLess1250> changes_;
  std::map<std::string, int, plat::NoCaseLess1250> folderCounts_;
  bool scanned_ = false;
  std::unique_ptr<plat::IniFile> index_;
  TextLines models_;
  std::unordered_set<std::string, plat::NoCaseHash1250, plat::NoCaseEqual1250> modelNames_;
  std::unordered_set<std::string, plat::NoCaseHash1250, plat::NoCaseEqual1250> used_;
  std::function<uint32_t(uint32_t)> random_;
  TextLines errors_;
  std::unique_ptr<IndexImage> batch_;
};

// The name, or the set's model name upper-cased when the name is empty; either without a trailing
// "_DUMB", "DUMB" or "WRAK".
std::string NormalizedModelName(std::string_view setModelName, std::string_view name);

// A vehicle's cab kind (0 none, 1 a cab, 2 an interior): the library's, when there is one;
// otherwise the kind digit of the vehicle data row whose code is the name in upper case (rows as
// pairs of code and kind text); 0 without such a row.
int CabKindOf(const DynamicInfo* library, std::string_view name,
              const std::vector<std::pair<std::string, std::string>>* vehicleDataRows);

// What the launcher does with the library when it first shows: hands over the default tables and
// scans "dynamic\" when the library knows fewer than 5 models. True when it scanned.
bool PrepareLibrary(DynamicInfo& library);
