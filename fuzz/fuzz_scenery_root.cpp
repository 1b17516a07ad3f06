// A whole scenery root: the input holds a main file, three files it may include and a list of
// names (pieces cut at "\n#----\n"). The main file loads through the root resolver with its
// includes expanded, without a crash or a hang; beyond that its unchanged text writes back byte
// for byte (vehicles, always written from their fields, and statements their check repaired excepted), the
// progress stays within 0..1000, and every content name resolves inside the root or not at all.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzScenery.h"
#include "FuzzSupport.h"
#include "platform/RootPath.h"
#include "scenery/Symclass.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  InstallStatementParser();
  return 0;
}

namespace {

// A resolved name is relative to the working folder, which is the root.
bool InsideRoot(const fs::path& p) {
  const fs::path full = p.is_absolute() ? p : fuzz::Root() / p;
  const fs::path rel = full.lexically_normal().lexically_relative(fuzz::Root());
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::Split(std::string_view(reinterpret_cast<const char*>(data), size), 5);
  std::error_code ec;
  fs::remove_all(fuzz::Root() / "scenery", ec);
  static const char* const kFiles[] = {"scenery/fuzz.scn", "scenery/a.inc", "scenery/sub/b.inc",
                                       "scenery/C.INC"};
  for (size_t i = 0; i < parts.size() && i < 4; ++i) fuzz::WriteFile(fuzz::Root() / kFiles[i], parts[i]);
  plat::RootPath::ClearCache();

  // The includes expanded with their files parsed on other threads leave what one thread leaves.
  std::string alone;
  for (int threads : {1, 3}) {
    SymScenery scenery(nullptr, "scenery\\fuzz.scn");
    scenery.loadThreads = threads;
    scenery.parallelFromBytes = 0;
    CurrentScenery = &scenery;
    scenery.Load(true);
    scenery.ExpandIncludes(1);
    SymStringStream out;
    scenery.WriteChildren(out);
    for (int t = 0; t < symtype::ListCount; ++t) {
      const SymList* l = scenery.List(t);
      out.text += "\n#" + std::to_string(l->Count());
      for (int i = 0; i < l->Count(); ++i) out.text += "\n" + l->TextAt(i);
    }
    out.text += "\n#" + std::to_string(scenery.ItemCount()) + " " + std::to_string(scenery.refusedIncludes);
    if (threads == 1)
      alone = std::move(out.text);
    else
      FUZZ_CHECK(out.text == alone);
    scenery.Clear();
    CurrentScenery = nullptr;
  }

  {
    SymScenery scenery(nullptr, "scenery\\fuzz.scn");
    CurrentScenery = &scenery;
    if (scenery.Load(true)) {
      const std::string main(parts[0]);
      SymStringStream before;
      scenery.WriteChildren(before);
      FUZZ_CHECK(before.text == main || fuzz::HoldsRewritten(scenery.firstChild));
      scenery.ExpandIncludes(1);
      scenery.BuildIndex();
      const int progress = scenery.Progress(1);
      FUZZ_CHECK(progress >= 0 && progress <= 1000);
    }
    scenery.Clear();
    CurrentScenery = nullptr;
  }

  if (parts.size() == 5) {
    std::string_view names = parts[4];
    while (!names.empty()) {
      const size_t end = std::min(names.find('\n'), names.size());
      const std::string name(names.substr(0, end));
      names.remove_prefix(std::min(end + 1, names.size()));
      if (auto p = plat::Root().Resolve(name)) FUZZ_CHECK(InsideRoot(*p));
    }
  }
  return 0;
}
