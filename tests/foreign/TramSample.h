#pragma once
// sample/vsfdata/tramwaj.vsf: tram tracks for the ATS 2009 export. Two spring turnouts named "a1"
// and "a0" joined by two straights in line; an arc behind the second turnout; stop markers 'p'
// and 'q' (the 'q' linked twice from one track); two open road chains on a direction line (one
// with both free ends at end 2) and a road without a base, which the road set leaves out.
#include <filesystem>

#include "store/Binman.h"

namespace foreign_test {

void BuildTramSample(store::BinManager& bin);
std::filesystem::path TramSampleFile();

}  // namespace foreign_test
