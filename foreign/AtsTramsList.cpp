/*
 * Finds the tram models on disk once, in the constructor, and answers from that list afterwards:
 * the model paths are gathered and sorted first, then the JPEG beside each is loaded. The other
 * functions calculate on a map that is already loaded. TramPathPart cuts a stored model path into
 * the parts the tram page shows, AtsConsist puts coupled trams in order by their two link words,
 * and PlaceAtsBogies derives bogie positions and angles from a polyline segment. Where the map's
 * tram count serves as a bound, it is clamped to 0..kAtsMaxTrams first.
 */
#include "foreign/AtsTramsList.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSize>
#include <QString>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <set>

#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Picture.h"

namespace foreign {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTramsFolder = "data\\trams";
constexpr const char* kDefaultModel = "data\\trams\\Poland0000\\Gdansk0000\\y2006\\t1250.txt";
// A picture file beyond this is no tram picture.
constexpr uint64_t kMaxPictureBytes = uint64_t(16) << 20;

bool Hidden(const std::string& name) { return name.empty() || name.front() == '.'; }

// The entries of a folder that may be walked into or taken: not hidden, and (behind a link) still
// inside the root.
std::vector<fs::directory_entry> EntriesOf(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  // An unreadable folder sets ec at once and gives an empty list; a failure halfway keeps the
  // entries gathered so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (Hidden(plat::PathTo1250(it->path().filename()))) continue;
    std::error_code linkEc;
    if (it->is_symlink(linkEc) && !plat::Root().LiesInside(it->path(), true)) continue;
    out.push_back(*it);
  }
  return out;
}

bool IsFolder(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_directory(ec);
}

QImage ReadPicture(const fs::path& file) {
  std::error_code ec;
  // On failure file_size returns the largest uintmax_t value, so the size test already refuses
  // such a file.
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kMaxPictureBytes || ec) return QImage();
  QByteArray bytes = ReadPictureFile(file);
  QBuffer buffer(&bytes);
  if (bytes.isEmpty() || !buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer, "jpg");
  // The size comes from the picture's header, so an oversized picture is refused before its pixels
  // are decoded.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() <= 0 || size.height() <= 0 || size.width() > AtsTramsList::kMaxPictureSide ||
      size.height() > AtsTramsList::kMaxPictureSide)
    return QImage();
  QImage image = reader.read();
  return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
}

std::string FirstUpper(std::string s) {
  // Only ASCII letters change; the Polish letters of Windows-1250 lie above 'z' and stay as they
  // are.
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace

AtsTramsList::AtsTramsList() {
  const std::optional<fs::path> root = plat::Root().Resolve(kTramsFolder);
  if (!root) return;
  for (const fs::directory_entry& country : EntriesOf(*root)) {
    if (!IsFolder(country)) continue;
    for (const fs::directory_entry& city : EntriesOf(country.path())) {
      if (!IsFolder(city)) continue;
      for (const fs::directory_entry& year : EntriesOf(city.path())) {
        if (!IsFolder(year)) continue;
        for (const fs::directory_entry& file : EntriesOf(year.path())) {
          const std::string name = plat::PathTo1250(file.path().filename());
          std::error_code ec;
          if (!plat::EndsWithNoCase1250(name, ".txt") || !file.is_regular_file(ec)) continue;
          Models.push_back(std::string(kTramsFolder) + "\\" + plat::PathTo1250(country.path().filename()) + "\\" +
                           plat::PathTo1250(city.path().filename()) + "\\" +
                           plat::PathTo1250(year.path().filename()) + "\\" + name);
        }
      }
    }
  }
  std::sort(Models.begin(), Models.end(), plat::NoCaseLess1250());
  // Pictures follows the order of Models but leaves out models without a usable picture, so an
  // index into one does not fit the other.
  for (const std::string& model : Models) {
    // Cutting three characters keeps the dot: "t1250.txt" becomes "t1250.jpg".
    const std::optional<fs::path> picture = plat::Root().Resolve(model.substr(0, model.size() - 3) + "jpg");
    if (!picture) continue;
    QImage image = ReadPicture(*picture);
    if (!image.isNull()) Pictures.push_back({model, std::move(image)});
  }
}

std::string AtsTramsList::NormaliseCountry(const std::string& name) {
  const std::string lower = AsciiLower(name);
  return lower == "usa" ? std::string("USA") : FirstUpper(lower);
}

void AtsTramsList::FillCountries(std::vector<std::string>& list) const {
  list.clear();
  for (const std::string& model : Models) {
    // "data\trams\" has 11 characters, so the rest starts at the country folder:
    // "Poland0000\Gdansk0000\..." is cut to "Poland0000", then loses its padding zeros and gives
    // "Poland".
    std::string rest = model.size() > 11 ? model.substr(11) : std::string();
    rest = rest.substr(0, rest.find('\\'));
    while (!rest.empty() && rest.back() == '0') rest.pop_back();
    rest = NormaliseCountry(rest);
    if (std::find(list.begin(), list.end(), rest) == list.end()) list.push_back(rest);
  }
}

const AtsTramsList::Picture* AtsTramsList::PictureOf(const std::string& model) const {
  for (const Picture& p : Pictures)
    if (plat::EqualNoCase1250(p.model, model)) return &p;
  return nullptr;
}

// Cuts `part` leading folders off the path and keeps the next name; a negative part gives the
// whole path. For "data\trams\Poland0000\Gdansk0000\y2006\t1250.txt" parts 2 to 5 are "Poland",
// "Gdansk", "2006" and "T1250".
std::string AtsMap::TramPathPart(int i, int part) const {
  const int count = std::clamp<int32_t>(TramCount(), 0, kAtsMaxTrams);
  if (i < 0 || i > count) return std::string();
  const std::vector<std::string>* models = trams.Models();
  std::string path = models && size_t(i) < models->size() ? (*models)[size_t(i)] : std::string(kDefaultModel);
  std::replace(path.begin(), path.end(), '/', '\\');
  // Doubled backslashes are merged, as an empty name between them would shift the part numbers.
  std::string cleaned;
  for (char c : path)
    if (!(c == '\\' && !cleaned.empty() && cleaned.back() == '\\')) cleaned += c;
  if (part < 0) return cleaned;
  for (int k = 0; k < part; ++k) {
    const size_t cut = cleaned.find('\\');
    if (cut == std::string::npos) {
      cleaned.clear();
      break;
    }
    cleaned.erase(0, cut + 1);
    if (cleaned.empty()) break;
  }
  if (cleaned.empty()) return cleaned;
  // Each round cuts at the first separator still found: backslash, then the padding '0' (only
  // below part 4, since years and model names contain real zeros), then the dot of the extension.
  for (;;) {
    size_t cut = cleaned.find('\\');
    if (cut == std::string::npos && part < 4) cut = cleaned.find('0');
    if (cut == std::string::npos) cut = cleaned.find('.');
    if (cut == std::string::npos) break;
    cleaned.erase(cut);
  }
  if (part == 4) return cleaned.size() > 1 ? cleaned.substr(1, 4) : std::string();
  if (part == 5) return AsciiUpper(cleaned);
  cleaned = FirstUpper(cleaned);
  if (cleaned == "Usa") return "USA";
  if (cleaned == "Gop") return "GOP";
  return cleaned;
}

// With A links 2 to 1 and 1 to 0, and B links 0 to 1 and 1 to 2, asking for tram 2 walks back to 0
// and returns 0, 1, 2.
std::vector<int> AtsConsist(const AtsTrams& trams, int a) {
  const int count = std::clamp<int32_t>(trams.Data().count, 0, kAtsMaxTrams);
  auto linkA = [&](int t) { return int(trams.Data().trams[t].words[AtsTram::kLinkA].Get()); };
  auto linkB = [&](int t) { return int(trams.Data().trams[t].words[AtsTram::kLinkB].Get()); };
  auto outside = [&](int t) { return t < 0 || t >= count || linkA(t) >= count; };
  if (outside(a)) return {};
  // Back along the A links to the consist's first tram.
  std::set<int> walked{a};
  for (int h = linkA(a); h >= 0 && h != a; h = linkA(a)) {
    // h is the A link of a tram that outside() has passed, so it is already below the count and
    // its links can be read before its own check.
    if (linkA(h) == a || linkB(h) == h) return {};
    if (outside(h) || !walked.insert(h).second) return {};
    a = h;
  }
  std::vector<int> order{a};
  std::set<int> drawn{a};
  for (int b = linkB(a); !outside(b) && linkA(b) != b && drawn.insert(b).second; b = linkB(b)) order.push_back(b);
  return order;
}

bool PlaceAtsBogies(const AtsKomplet& lines, AtsTram& tram) {
  const int32_t p = tram.words[AtsTram::kPolyline].Get(), s = tram.words[AtsTram::kSegment].Get();
  if (p < 0 || p >= lines.PolylineCount() || s < 0) return false;
  const AtsPolyline& line = lines.polylines[size_t(p)];
  if (s + 1 >= std::clamp<int32_t>(line.vertexCount, 0, kAtsMaxVertices)) return false;
  const AtsVertex& v = line.vertices[s];
  const AtsVertex& w = line.vertices[s + 1];
  const double dx = double(w.x.Get()) - v.x.Get(), dy = double(w.y.Get()) - v.y.Get();
  // The angle is 0 towards +y and -90 degrees towards +x. With it (-sin, cos) is the unit vector
  // of the segment, so a distance of 5 on a segment towards +x puts the bogie at v.x + 5. Two
  // equal vertices give angle 0.
  double angle = dx == 0 && dy == 0 ? 0.0 : std::atan2(-dx, dy);
  if (!std::isfinite(angle)) return false;
  for (int j = 0; j < 2; ++j) {
    const double d = tram.Float(AtsTram::kDistance + j);
    tram.SetFloat(AtsTram::kBogieX + j, float(v.x.Get() - d * std::sin(angle)));
    tram.SetFloat(AtsTram::kBogieY + j, float(v.y.Get() + d * std::cos(angle)));
  }
  // The positions are already computed; this only brings the stored angle into 0..360, so -90 is
  // stored as 270.
  if (angle < 0) angle += 2 * std::numbers::pi;
  const float degrees = float(angle * 180 / std::numbers::pi);
  tram.SetFloat(AtsTram::kAngle, degrees);
  tram.SetFloat(AtsTram::kAngle + 1, degrees);
  return true;
}

}  // namespace foreign
