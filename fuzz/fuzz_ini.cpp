// INI files: any bytes read without a crash; beyond that a value written reads back as written,
// and the write keeps every other line of the file byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/Ini.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile("fuzz.ini", bytes);
  plat::IniFile ini(fuzz::Root() / "fuzz.ini");
  for (const std::string& section : ini.ReadSections())
    for (const std::string& key : ini.ReadSection(section)) ini.ReadString(section, key, "");
  ini.ReadInteger("Torvida", "autoclose", 0);
  const bool newSection = !ini.SectionExists("FuzzSection");
  if (!ini.WriteString("FuzzSection", "fuzzkey", "value 1")) return 0;
  FUZZ_CHECK(ini.ReadString("FuzzSection", "fuzzkey", "") == "value 1");
  // A new section goes after the old text, which stays as it was.
  if (newSection) FUZZ_CHECK(fuzz::ReadFile(fuzz::Root() / "fuzz.ini").compare(0, bytes.size(), bytes) == 0);
  return 0;
}
