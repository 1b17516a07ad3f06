#pragma once
// Small one-shot operations over the whole store, without the window: height locks of placed
// objects, cant taken off segments without curve parameters, forest walls reversed, poles moved
// off duplicate model records after two files were joined, signal code words derived again, the
// layer statistics of "stat.txt", textures of point objects from "inctex.txt", a texture copied
// to like objects, and the W28 signs brought to the one-include model scheme. All on
// CurrentStore (the store passed in must be current). Each completes or leaves the store as it
// was: refusals and reads come first, and a failure on the way puts back what was changed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Gradeline.h"
#include "store/Binclass.h"

namespace store {
class BinManager;
}

namespace editor {

// "Zablokuj wysokości obiektom punktowym": kind bit 0x40 on every placed object standing on a
// record, with kind bit 0x80, that is no pole. The number changed.
int LockObjectHeights(store::BinManager& store);
// "Zeruj przechyłki w łukach bez parametrów".
ToolOutcome ZeroCantWithoutParams(store::BinManager& store);
// "Odwróć ściany lasów (wytyczne 2020)".
ToolOutcome ReverseForestWalls(store::BinManager& store);
// "Usuń duplikaty po sklejeniu dwóch VSF".
ToolOutcome FoldDuplicatePoleModels(store::BinManager& store);
// "Generuj kolory dla semaforów".
ToolOutcome RefreshSignalCodes(store::BinManager& store);

// The lines of "stat.txt" (without their CR LF) for layers 0x30 to 0xFF that have records.
// `names` are the layers' names; lengths in millimetres.
std::vector<std::string> StatisticsLines(const uint32_t counts[256], const int64_t lengthsMm[256],
                                         const std::string* names);
// A length in millimetres as kilometres with at most three decimals ("0.###"); empty for 0.
std::string KilometresText(int64_t mm);
// Gathers the statistics of the store and replaces `file` with them; nothing is written on a
// failure, whose reason goes to `error`.
bool WriteStatistics(store::BinManager& store, const std::filesystem::path& file, std::string* error);

// The key of "inctex.txt" for a point at (x, y) store units: "-x,y" in whole metres toward zero.
std::string TextureKey(int32_t x, int32_t y);
// "Ustaw tekstury z pliku" over the text of "inctex.txt": point objects without a texture whose
// key the list holds get the texture record of that name (made when missing). `leftover` gets the
// lines that found no object.
ToolOutcome TexturesFromList(store::BinManager& store, std::string_view list, std::string* leftover);
// The same from `folder`/"inctex.txt", the leftovers written to `folder`/"inctex-.txt". A list
// that cannot be read, or leftovers that cannot be written, leave the store as it was.
ToolOutcome TexturesFromFile(store::BinManager& store, const std::filesystem::path& folder);
// "Kopiuj teksturę, gdzie brakuje" from the selected placed object.
ToolOutcome CopyTexture(store::BinManager& store, store::VsfRecord* selected);
// "Aktualizuj W28 do Torvida 17.07+"; may run again.
ToolOutcome UpdateW28Signs(store::BinManager& store);

}  // namespace editor
