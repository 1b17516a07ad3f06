#pragma once
// The picture preview: a small tool window showing one texture or picture (TGA, DDS, PNG, JPEG,
// BMP, the simulator's raw TEX) on a background that blinks in random colours, so that the
// transparent parts of a picture show. Callers also use it only to decode a picture.
#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class QAction;

// What the preview makes of one picture file.
struct PreviewPicture {
  enum class Outcome {
    Shown,  // the picture is in `image`
    Kept,   // a TEX file of the wrong size: the previous picture stays, the window shows
    Hide,   // missing, unknown kind, undecodable: the window is hidden
    Close   // a BMP that does not load: the window is closed
  };
  Outcome outcome = Outcome::Hide;
  std::string file;  // the name as found (an extension tried for a bare name)
  QImage image;      // 24-bit
  bool transparent = false;
  QRgb transparentColour = qRgb(255, 255, 0);
  bool savable = false;  // "Zapisz jako BMP" offered (JPEG and TEX)
};

// Finds and decodes the picture of a name: a name without "." tries ".tga", ".dds", ".tex",
// ".jpg", then ".bmp". Names of the root are confined to it; absolute names (dropped files,
// dialogs) are taken as they are.
PreviewPicture DecodePreviewPicture(const std::string& fileName);

class TFPreview : public QWidget {
  Q_OBJECT
 public:
  explicit TFPreview(QWidget* parent = nullptr);

  // Loads the picture and, with `show`, shows the window.
  void ShowPicture(const std::string& fileName, bool show);
  void ImageClick();
  void TimerTimer();
  void FormShow();
  void FormClose();
  void SaveAsBMPClick();

  const QImage& Bitmap() const { return bitmap_; }
  const std::string& FileName() const { return fileName_; }
  bool Transparent() const { return transparent_; }
  bool SaveOffered() const;
  // Asks for the BMP file to write (a default dialog; tests put their answer here).
  std::function<std::string(const std::string& proposed)> SavePictureDialog;

  QLabel* Image;
  QTimer* Timer;
  QMenu* ImageMenu;
  QAction* SaveAsBMP;
  QScrollArea* Scroll;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Draw();
  std::string fileName_;
  bool shownBefore_ = false;
  QImage bitmap_;
  bool transparent_ = false;
  QRgb transparentColour_ = qRgb(255, 255, 0);
};

extern TFPreview* FPreview;

// Creates the preview when needed, lets it show (or with `show` false only decode) the picture
// and gives its bitmap, which the preview owns.
const QImage* ShowPreview(const std::string& path, bool show);
