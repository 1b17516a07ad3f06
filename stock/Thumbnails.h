#pragma once
// Side views of vehicles ("mini" pictures of "textures\mini\", 30 or 60 pixels high): the picture
// of a vehicle found by its type, model or folder, a cache of the loaded pictures, the strip of a
// train set drawn picture by picture, and the repair of damaged BMP files of that folder.
#include <QImage>
#include <map>
#include <string>

class DynamicInfo;
class SymDynamic;

class MiniPictures {
 public:
  // The library gives the type entries of vehicles; it may be null (names and folders only).
  explicit MiniPictures(const DynamicInfo* library);

  // "textures\mini\<name>.bmp" when it exists, else for a name beginning with "EN" the picture
  // "textures\mini\EN57" + the name from its 5th character (at most 12) + ".bmp"; else "-".
  static std::string MiniPictureFile(const std::string& name);
  // The picture for the comma-separated names, then the folder's last part, tried from the last
  // backwards; a large request takes only pictures 60 or 30 pixels high. Null when none.
  const QImage* MiniBitmap(const std::string& folder, const std::string& names, bool large);
  const QImage& DefaultMiniature() const { return default_; }

  // Draws a scenery vehicle at the right end of the target (append) or alone.
  void DrawThumbnail(const SymDynamic& vehicle, QImage& target, bool reversed, bool large, bool append);
  // Draws a vehicle known by folder and model (the type tried before the model).
  void DrawVehicleMini(const std::string& folder, const std::string& model, bool append, bool large,
                       QImage& target);

 private:
  void Draw(const QImage& picture, QImage& target, bool large, bool append, bool roundWidth);

  const DynamicInfo* library_;
  QImage default_;
  std::map<std::string, QImage> cache_;  // "<FOLDER>\<NAME>"
};

// Repairs the 24-bit BMP files of "textures\mini\" whose size after the header is no multiple of
// 30: size fields set from the picture's size, a larger header turned into the plain one, the
// file cut after the pixels. Files too short for their pixels or with non-positive sizes are left.
// Returns how many files changed, or -1 (with the reason) when a file cannot be written.
int RepairMiniBitmaps(std::string* error);
