/*
 * Decodes a picture file into a bitmap and shows it in a tool window whose background changes
 * colour on a timer. ShowPreview makes the window on first use and calls ShowPicture, which passes
 * the name to DecodePreviewPicture and acts on the outcome it gets back. The bitmap and its
 * transparency settings are kept between calls: Draw builds the label's pixmap from them, and the
 * BMP save writes the bitmap itself. The timer starts with the show event and stops on hide or
 * close.
 */
#include "shell/Fpreview.h"

#include <QAction>
#include <QBuffer>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/Asker.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "shell/Language.h"
#include "shell/Picture.h"
#include "stock/Targa.h"

namespace fs = std::filesystem;

TFPreview* FPreview = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FPreview as it was.
namespace {
// The constant exists only so that the registration runs while the program's globals are
// initialised; its value is not read here.
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FPreview", [] { return MadeKeeping(FPreview); });
}  // namespace

namespace {

constexpr QRgb kYellow = 0xFFFFFF00;  // pure yellow: the colour the preview leaves out
// Limit for each side. At 3 bytes a pixel, a picture of 16384 x 16384 already takes 768 MiB.
constexpr int kMaxSide = 16384;

// The file of a picture name: names of the root stay inside it, absolute ones (a dropped file,
// a dialog's choice) are the user's own.
std::optional<fs::path> PictureFile(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // A leading slash or backslash, or a colon in second place as in "C:\x.bmp", makes a name
  // absolute. A name like "tex\x.bmp" goes through Resolve, which may give no path.
  const bool absolute = name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':');
  std::optional<fs::path> file =
      absolute ? std::optional<fs::path>(plat::Root().ResolveUser(name)) : plat::Root().Resolve(name);
  // With an error code the check does not throw: a file that cannot be looked up counts as
  // missing.
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) return std::nullopt;
  return file;
}

// A JPEG or BMP through Qt, refused when its header claims more than a preview shows.
bool ReadQtPicture(const fs::path& file, const char* format, QImage& out) {
  QByteArray bytes = ReadPictureFile(file);
  QBuffer buffer(&bytes);
  if (bytes.isEmpty() || !buffer.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  // The size comes from the header before any pixels are decoded, so an oversized picture is
  // refused without allocating it. A size the reader cannot tell is negative and is refused too.
  const QSize size = reader.size();
  if (!reader.canRead() || size.width() <= 0 || size.height() <= 0 || size.width() > kMaxSide ||
      size.height() > kMaxSide)
    return false;
  QImage picture = reader.read();
  if (picture.isNull()) return false;
  out = picture.convertToFormat(QImage::Format_RGB888);
  return true;
}

}  // namespace

// The outcome starts as Hide, so an early return hides the window unless its branch has set Close
// or Kept first.
PreviewPicture DecodePreviewPicture(const std::string& fileName) {
  PreviewPicture p;
  std::string name = fileName;
  if (name.find('.') == std::string::npos) {
    std::string found;
    for (const char* ext : {".tga", ".dds", ".tex", ".jpg"})
      if (PictureFile(name + ext)) {
        found = name + ext;
        break;
      }
    // The first extension with a file wins: "wall" with both wall.dds and wall.jpg becomes
    // "wall.dds". Without a match ".bmp" is added unchecked, and a missing BMP then ends as Hide,
    // not Close.
    name = found.empty() ? name + ".bmp" : found;
  }
  p.file = name;
  const size_t dot = name.rfind('.');
  std::optional<fs::path> file = PictureFile(name);
  if (dot == 0 || dot == std::string::npos || !file) return p;
  // The dot and at most three characters are compared, so "a.jpeg" gives ".JPE", which is why that
  // kind stands beside ".JPG".
  const std::string kind = plat::UpperCase1250(name.substr(dot, 4));

  if (kind == ".TGA") {
    QImage image;
    if (LoadFromFileX(file->string(), image) == TgaLoad::Unreadable) return p;
    p.image = std::move(image);  // an invalid file gives its 1 x 1 picture
    // A TGA is always keyed on yellow, while PNG and DDS are keyed only when their decoder sets
    // `four`.
    p.transparent = true;
    p.transparentColour = kYellow;
  } else if (kind == ".JPG" || kind == ".JPE") {
    if (!ReadQtPicture(*file, "JPG", p.image)) return p;
    p.savable = true;
  } else if (kind == ".PNG" || kind == ".DDS") {
    bool four = false;
    if (!DecodeSoilPicture(*file, kind == ".DDS", kYellow, p.image, four)) return p;
    p.transparent = four;
    p.transparentColour = kYellow;
  } else if (kind == ".BMP") {
    if (!ReadQtPicture(*file, "BMP", p.image)) {
      p.outcome = PreviewPicture::Outcome::Close;
      return p;
    }
  } else if (kind == ".TEX") {
    TexPicture tex;
    // Set before loading, so a TEX file that fails still offers the save, which then writes the
    // picture kept from before.
    p.savable = true;
    if (!LoadTexFile(file->string(), tex)) {
      p.outcome = PreviewPicture::Outcome::Kept;
      return p;
    }
    p.image = std::move(tex.image);
    p.transparent = tex.transparent;
    // The top left pixel gives the key colour. It is read from p.image because tex.image has been
    // moved from.
    if (tex.transparent) p.transparentColour = p.image.pixel(0, 0);
  } else {
    return p;
  }
  p.outcome = PreviewPicture::Outcome::Shown;
  return p;
}

TFPreview::TFPreview(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("FPreview");
  TranslateWhenShown(this, false);  // the title names the picture
  setWindowTitle("FPreview");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(kYellow));
  setPalette(pal);
  Scroll = new QScrollArea(this);
  Scroll->setObjectName("ScrollPreview");
  Scroll->setFrameShape(QFrame::NoFrame);
  Scroll->setAlignment(Qt::AlignCenter);
  Scroll->setWidgetResizable(false);
  // The viewport and the label paint no background of their own, so the window's palette colour
  // shows around the picture and through its transparent pixels.
  Scroll->viewport()->setAutoFillBackground(false);
  Scroll->setStyleSheet("background: transparent");
  Image = new QLabel();
  Image->setObjectName("Image");
  Image->setCursor(Qt::PointingHandCursor);
  Image->setAttribute(Qt::WA_TranslucentBackground);
  Image->setContextMenuPolicy(Qt::CustomContextMenu);
  Scroll->setWidget(Image);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Scroll);
  ImageMenu = new QMenu(this);
  SaveAsBMP = ImageMenu->addAction(plat::QStringFromCp1250("Zapisz jako BMP"_cp));
  SaveAsBMP->setObjectName("SaveAsBMP");
  SaveAsBMP->setVisible(false);
  connect(SaveAsBMP, &QAction::triggered, this, &TFPreview::SaveAsBMPClick);
  connect(Image, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ImageMenu->popup(Image->mapToGlobal(at)); });
  Timer = new QTimer(this);
  Timer->setInterval(500);
  connect(Timer, &QTimer::timeout, this, &TFPreview::TimerTimer);
  // A cancelled dialog gives an empty name, which SaveAsBMPClick takes as no save.
  SavePictureDialog = [this](const std::string& proposed) {
    const QString chosen =
        QFileDialog::getSaveFileName(this, QString(), plat::QStringFromCp1250(proposed), "Bitmaps (*.bmp)");
    return plat::Cp1250FromQString(chosen);
  };
  resize(800, 600);
}

bool TFPreview::SaveOffered() const { return SaveAsBMP->isVisible(); }

// Works on a copy, so bitmap_ keeps its key-coloured pixels and a saved BMP has them as well.
void TFPreview::Draw() {
  QImage shown = bitmap_;
  if (transparent_ && !shown.isNull()) {
    shown = shown.convertToFormat(QImage::Format_ARGB32);
    // The alpha byte is left out of the comparison: yellow 0xFFFFFF00 gives the key 0xFFFF00. A
    // matching pixel becomes 0, fully transparent, which needs the ARGB32 format.
    const QRgb key = transparentColour_ & 0xFFFFFF;
    for (int y = 0; y < shown.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
      for (int x = 0; x < shown.width(); ++x)
        if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
  }
  Image->setPixmap(QPixmap::fromImage(shown));
  // The scroll area does not resize its widget, so the label must take the picture's size here.
  Image->resize(shown.size());
}

void TFPreview::ShowPicture(const std::string& fileName, bool show) {
  const QSize oldClient = size();
  fileName_ = fileName;
  PreviewPicture picture = DecodePreviewPicture(fileName);
  using Outcome = PreviewPicture::Outcome;
  if (picture.outcome == Outcome::Hide) {
    hide();
    return;
  }
  if (picture.outcome == Outcome::Close) {
    close();
    return;
  }
  SaveAsBMP->setVisible(picture.savable);
  // These three change together, as an old key colour would blank the wrong pixels of a new
  // picture. On Kept all three stay, and the old picture is drawn again.
  if (picture.outcome == Outcome::Shown) {
    bitmap_ = std::move(picture.image);
    transparent_ = picture.transparent;
    transparentColour_ = picture.transparentColour;
  }
  fileName_ = picture.file;
  setWindowTitle(plat::QStringFromCp1250(picture.file) +
                 QString(" (%1\u00D7%2)").arg(bitmap_.width()).arg(bitmap_.height()));
  Draw();
  // A picture of 1024 x 300 gets a window of 792 x 300 and is scrolled for the rest.
  const QSize client(std::min(bitmap_.width(), 792), std::min(bitmap_.height(), 573));
  resize(client);
  // Half the change in size is added to the position: going from 800 wide at x 100 to 256 wide
  // gives 100 + 272 = 372. A negative result becomes 0.
  if (shownBefore_) {
    // The window's centre stays where it was.
    const int left = std::max(0, x() + (oldClient.width() - client.width()) / 2);
    const int top = std::max(0, y() + (oldClient.height() - client.height()) / 2);
    move(left, top);
  } else if (QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - QPoint(client.width() / 2, client.height() / 2));
  }
  if (show) {
    this->show();
    raise();
  }
  // Set by decode-only calls too, so a later call that shows the window keeps its centre instead
  // of centring it on the screen.
  shownBefore_ = true;
}

void TFPreview::ImageClick() { close(); }

void TFPreview::TimerTimer() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(QRgb(0xFF000000u | QRandomGenerator::global()->bounded(0x1000000u))));
  setPalette(pal);
}

void TFPreview::FormShow() { Timer->start(); }
// Closing a visible window can bring both a close and a hide event; stopping a stopped timer does
// nothing.
void TFPreview::FormClose() { Timer->stop(); }

void TFPreview::SaveAsBMPClick() {
  std::string proposed = fileName_;
  const size_t dot = proposed.rfind('.');
  const size_t slash = proposed.find_last_of("\\/");
  // Only a dot after the last separator starts an extension: "tex\wall.jpg" becomes
  // "tex\wall.BMP", while "tex.old\wall" keeps its folder name whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) proposed.resize(dot);
  proposed += ".BMP";
  const std::string chosen = SavePictureDialog ? SavePictureDialog(proposed) : std::string();
  if (chosen.empty()) return;
  // Written aside and then put in place, so a failed save leaves a file of that name as it was;
  // the user hears of it.
  const fs::path target = plat::Root().ResolveUser(chosen);
  // Encoded in memory and written through the checked atomic writer.
  if (bitmap_.isNull() || !SavePictureFile(bitmap_, target, "BMP"))
    plat::ShowMessage(LauncherText("filesave", chosen), "Varnolet", plat::AskIcon::Error);
}

void TFPreview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TFPreview::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

void TFPreview::hideEvent(QHideEvent* event) {
  FormClose();
  QWidget::hideEvent(event);
}

void TFPreview::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ImageClick();
  QWidget::mousePressEvent(event);
}

// The pointer leads to the window's own bitmap, so the next call changes what an earlier caller
// sees through it.
const QImage* ShowPreview(const std::string& path, bool show) {
  if (!FPreview) FPreview = new TFPreview();
  FPreview->ShowPicture(path, show);
  return &FPreview->Bitmap();
}
