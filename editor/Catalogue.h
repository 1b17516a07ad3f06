#pragma once
// The object catalogue's work without its window: the include files, text and E3D models under
// "scenery\", the tag table "o-vk45\TAG.DBF" and the object table "o-vk45\INCE1.DBF" with their
// parameter signatures and tags. Names and texts are Windows-1250; file names go through the
// root resolver.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class DBFile;

namespace editor {

inline constexpr std::string_view kCatalogueFolder = "o-vk45";
inline constexpr std::string_view kTagTable = "o-vk45\\TAG.DBF";
inline constexpr std::string_view kObjectTable = "o-vk45\\INCE1.DBF";
inline constexpr std::string_view kObjectTableFields =
    "C120PLIK,C20PACZKA,C4REV,L1OK,N1LEN,C1WIRES,C1ANCHOR,C12PARAM,N3ANGLE,N6.3H,N6.3V,N6.3H0,N6.3V0,"
    "N6.3H1,N6.3V1,C40TEXDIR,N4TAG1,N4TAG2,N4TAG3,N4TAG4,N4TAG5,C120OPIS";

struct CatalogueTag {
  std::string name;
  int32_t id = 0;
};

// What the object table says of one object.
struct CatalogueEntry {
  std::vector<int32_t> tags;  // the non-zero TAG1..TAG5
  std::string param, package, description;
};

// The parameter signature and first tag (0: none) the file name gives a new entry; none when no
// rule fits.
struct Signature {
  std::string param;
  int32_t tag = 0;
};
std::optional<Signature> SignatureFor(std::string_view plik);

// The preview picture of an object: "o-vk45\" + name, an ".inc" name ending in "_.jpg".
std::string CataloguePreviewName(const std::string& name);

// Adds to `names` (kept without repeats) every ".INC" (not in `skip`), ".T3D" and ".E3D" file under
// the folder, '\' turned into '/', the prefix being the folder name; subfolders whose name begins
// with "." are left out, and a folder met again through a link is not entered twice.
void ScanCatalogueFolder(const std::string& folder, std::vector<std::string>& names,
                         const std::set<std::string>& skip);

class Catalogue {
 public:
  Catalogue();
  ~Catalogue();

  // The tags of the tag table in record order; empty without the table.
  std::vector<CatalogueTag> LoadTags();
  // True when the object table exists with fields wide enough for this window.
  bool ObjectTableUsable();
  // The PLIK names of the object table in record order.
  std::vector<std::string> TableNames();
  // The entry of a name; none when there is no usable table or no record.
  std::optional<CatalogueEntry> Find(const std::string& name);
  // Writes the names into the object table (created when missing or unusable) and gives new
  // entries their signatures. False when the table could not be written.
  bool WriteNames(const std::vector<std::string>& names);
  // Adds the tag to the object's record; true when it was added (false when the record is missing,
  // the tag is there already, or five tags are set).
  bool AddTag(const std::string& name, int32_t tag);
  // The table changed on disk (a download or a write of this window): the open lookup is dropped.
  void TableChanged();

 private:
  bool OpenForLookup();
  std::unique_ptr<DBFile> tags_;
  std::unique_ptr<DBFile> objects_;
  bool lookupOpen_ = false;
  bool indexed_ = false;
};

}  // namespace editor
