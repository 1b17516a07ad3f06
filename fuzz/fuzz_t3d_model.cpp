// Text models: any bytes read without a crash; written back unchanged they give the text up to
// the end of the last finished submodel, and every submodel can be rewritten and saved as 3DS.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "stock/File3ds.h"
#include "stock/Symmodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  SymModel model(nullptr, "models\\fuzz.t3d", false);
  model.SetText(bytes);
  model.StartReading();
  SymPos pos = model.TextBegin();
  model.Parse(&model, pos, false);
  SymStringStream same;
  model.WriteTo(same);
  const auto& list = model.SubmodelNameList();
  const size_t end = list.empty() ? 0 : static_cast<size_t>(list.back()->SpanEnd() - model.TextBegin());
  FUZZ_CHECK(same.text == bytes.substr(0, end));
  for (SymMesh* mesh : list) {
    FUZZ_CHECK(mesh->triangles.size() <=
               static_cast<size_t>(mesh->vertexCount > 0 ? mesh->vertexCount / 3 : 0));
    mesh->BakeScale();
    mesh->MarkModified();
  }
  SymStringStream rewritten;
  model.WriteTo(rewritten);
  std::string drawing;
  Model3dsBytes(model, drawing);
  return 0;
}
