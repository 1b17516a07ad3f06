#include "foreign/Export.h"

#include "foreign/Ats2009.h"
#include "foreign/AtsNg.h"
#include "foreign/Mm2.h"
#include "launcher/Globals.h"
#include "platform/RootPath.h"

namespace foreign {

std::filesystem::path ExportFolder(const char* section) {
  std::string folder = IniText(section, "export", ".");
  if (folder.empty()) folder = ".";
  return plat::Root().ResolveUser(folder);
}

bool ExportAts2009(store::BinManager& store, std::string* error) {
  AtsMap map;
  return map.ExportFromStore(store, ExportFolder("ATS"), error);
}

bool ExportAtsRtm(store::BinManager& store, std::string* error) {
  AtsSector tile;
  tile.BuildFromScene(store);
  return tile.SaveToFolder(ExportFolder("ATS"), error);
}

bool ExportMm2Psdl(store::BinManager& store, std::string* error) {
  MM2_City city;
  city.psdl->BuildFromScene(store);
  return city.psdl->SaveToFolder(ExportFolder("MM2"), error);
}

}  // namespace foreign
