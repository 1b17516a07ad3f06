#include "canvas/Qtcanvas.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/QtText.h"

namespace canvas {

QtCanvas::QtCanvas(QImage& image) : device_(image), image_(&image), painter_(&image) {
  painter_.setRenderHint(QPainter::Antialiasing, false);
  brush_ = QBrush(Qt::white);
  // The painter is this canvas's own and is never transformed, clipped or given another way of
  // putting pixels: what holds now holds while it paints.
  const QImage::Format format = image.format();
  stampable_ = painter_.isActive() && image.devicePixelRatio() == 1.0 &&
               painter_.transform().type() == QTransform::TxNone && !painter_.hasClipping() &&
               painter_.compositionMode() == QPainter::CompositionMode_SourceOver && painter_.opacity() == 1.0 &&
               (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                format == QImage::Format_ARGB32_Premultiplied);
}

QtCanvas::QtCanvas(QPaintDevice& device) : device_(device), painter_(&device) {
  if (painter_.isActive()) painter_.setRenderHint(QPainter::Antialiasing, false);
  brush_ = QBrush(Qt::white);
}

void QtCanvas::Fill(uint32_t colour) {
  if (image_)
    image_->fill(ColourOf(colour));
  else if (painter_.isActive())
    painter_.fillRect(0, 0, device_.width(), device_.height(), ColourOf(colour));
}

void QtCanvas::SetPen(uint32_t colour, int width, PenStyle style) {
  // The map sets a pen for every figure, mostly the one it has: the painter's state is only
  // changed (which costs it far more than the figure) when the pen differs.
  if (havePen_ && colour == penColour_ && width == penWidth_ && style == penStyle_) return;
  havePen_ = true, penColour_ = colour, penWidth_ = width, penStyle_ = style;
  QPen pen(ColourOf(colour));
  pen.setWidth(width <= 1 ? 0 : width);  // a cosmetic one-pixel pen
  pen.setStyle(style == PenStyle::Dash ? Qt::DashLine : style == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
  painter_.setPen(pen);
}

void QtCanvas::SetBrush(uint32_t colour) {
  if (haveBrush_ && colour == brushColour_) return;
  haveBrush_ = true, brushColour_ = colour;
  brush_ = QBrush(ColourOf(colour));
  painter_.setBrush(brush_);
}

void QtCanvas::SetHollowBrush() {
  haveBrush_ = false;
  brush_ = QBrush(Qt::NoBrush);
  painter_.setBrush(brush_);
}

void QtCanvas::Pixel(ScreenPoint p, uint32_t colour) {
  if (p.x < 0 || p.y < 0 || p.x >= device_.width() || p.y >= device_.height()) return;
  if (image_)
    image_->setPixelColor(p.x, p.y, ColourOf(colour));
  else
    painter_.fillRect(p.x, p.y, 1, 1, ColourOf(colour));
}

namespace {

// How far outside the picture a figure's points may lie before its segments are cut: the painter
// steps along every pixel of a one-pixel line, seen or not, and a line to a point kilometres off
// the map (a far corner, a zero of a damaged record) costs it thousands of steps. A cut end is
// rounded to a whole pixel, which moves the line in the picture by less than half a pixel.
constexpr int64_t kReach = 256;

bool Inside(ScreenPoint p, int64_t w, int64_t h) {
  return p.x >= -kReach && p.y >= -kReach && p.x <= w + kReach && p.y <= h + kReach;
}

// The part of the segment a-b inside the box reached (Liang-Barsky); false when none of it is.
bool CutToReach(ScreenPoint& a, ScreenPoint& b, int64_t w, int64_t h) {
  const double x0 = a.x, y0 = a.y, dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  double t0 = 0, t1 = 1;
  auto edge = [&](double p, double q) {  // p * t <= q keeps the point inside
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!edge(-dx, x0 + kReach) || !edge(dx, double(w + kReach) - x0) || !edge(-dy, y0 + kReach) ||
      !edge(dy, double(h + kReach) - y0))
    return false;
  const ScreenPoint from = a;
  if (t1 < 1) b = {int32_t(std::lround(x0 + t1 * dx)), int32_t(std::lround(y0 + t1 * dy))};
  if (t0 > 0) a = {int32_t(std::lround(double(from.x) + t0 * dx)), int32_t(std::lround(double(from.y) + t0 * dy))};
  return true;
}

}  // namespace

void QtCanvas::Line(ScreenPoint a, ScreenPoint b) {
  const int64_t w = device_.width(), h = device_.height();
  if ((!Inside(a, w, h) || !Inside(b, w, h)) && !CutToReach(a, b, w, h)) return;
  painter_.drawLine(a.x, a.y, b.x, b.y);
}

void QtCanvas::Polyline(const ScreenPoint* points, int count) {
  const int64_t w = device_.width(), h = device_.height();
  if (!std::all_of(points, points + count, [&](ScreenPoint p) { return Inside(p, w, h); })) {
    // Drawn segment by segment, each cut to the reach.
    for (int i = 0; i + 1 < count; ++i) Line(points[i], points[i + 1]);
    return;
  }
  QPoint few[16];
  std::vector<QPoint> many;
  QPoint* q = few;
  if (count > 16) {
    many.resize(size_t(count));
    q = many.data();
  }
  for (int i = 0; i < count; ++i) q[i] = QPoint(points[i].x, points[i].y);
  painter_.drawPolyline(q, count);
}

void QtCanvas::Bezier(const ScreenPoint p[4]) {
  // A curve whose handles lie on its chord is that chord; others are flattened into a polyline
  // fine enough that no segment spans more than a few pixels.
  const int64_t dx = int64_t(p[3].x) - p[0].x, dy = int64_t(p[3].y) - p[0].y;
  auto offChord = [&](const ScreenPoint& q) {
    return std::llabs(dx * (int64_t(q.y) - p[0].y) - dy * (int64_t(q.x) - p[0].x));
  };
  const int64_t span =
      std::max<int64_t>({std::llabs(dx), std::llabs(dy), std::llabs(int64_t(p[1].x) - p[0].x),
                         std::llabs(int64_t(p[1].y) - p[0].y), std::llabs(int64_t(p[2].x) - p[3].x),
                         std::llabs(int64_t(p[2].y) - p[3].y)});
  const int64_t chord = std::max<int64_t>(std::llabs(dx) + std::llabs(dy), 1);
  if (span <= 2 || (offChord(p[1]) <= chord && offChord(p[2]) <= chord)) {
    painter_.drawLine(p[0].x, p[0].y, p[3].x, p[3].y);
    return;
  }
  if (!image_) {
    // A printer or a PDF keeps the curve itself: exact at any resolution, and one figure.
    QPainterPath path(QPointF(p[0].x, p[0].y));
    path.cubicTo(QPointF(p[1].x, p[1].y), QPointF(p[2].x, p[2].y), QPointF(p[3].x, p[3].y));
    const QBrush saved = painter_.brush();
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPath(path);
    painter_.setBrush(saved);
    return;
  }
  const int steps = int(std::clamp<int64_t>(span / 4, 4, 64));
  QPoint points[65];
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    points[i] = QPoint(int(std::lround(a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x)),
                       int(std::lround(a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y)));
  }
  painter_.drawPolyline(points, steps + 1);
}

void QtCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  const int width = x2 - x1 - 1, height = y2 - y1 - 1;
  if (StampEllipse(x1, y1, width, height)) return;
  painter_.drawEllipse(x1, y1, width, height);
}

// The map's dots (track ends, joints, signals) are ellipses of a few pixels, thousands a picture,
// and the painter spends thousands of steps on each (it builds and fills a path). Their pixels
// are the painter's own, taken once for each size from a picture of its drawing and set straight
// into the image: the same pixels, the pen's and the brush's, wherever the dot lies.
const QtCanvas::EllipseStamp& QtCanvas::StampOf(int width, int height, bool filled) {
  for (const EllipseStamp& s : stamps_)
    if (s.width == width && s.height == height && s.filled == filled) return s;
  const int w = width + 2 * kStampMargin + 1, h = height + 2 * kStampMargin + 1;
  QImage picture(w, h, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(255, 0, 0));
    pen.setWidth(0);
    p.setPen(pen);
    p.setBrush(filled ? QBrush(QColor(0, 0, 255)) : QBrush(Qt::NoBrush));
    p.drawEllipse(kStampMargin, kStampMargin, width, height);
  }
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < w; ++x)
      if (qAlpha(line[x]) != 0)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  EllipseStamp s;
  s.width = width, s.height = height, s.filled = filled;
  if (x1 >= 0) {
    s.left = x0 - kStampMargin, s.top = y0 - kStampMargin, s.columns = x1 - x0 + 1, s.rows = y1 - y0 + 1;
    s.mask.assign(size_t(s.columns) * size_t(s.rows), 0);
    for (int y = y0; y <= y1; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      for (int x = x0; x <= x1; ++x)
        if (qAlpha(line[x]) != 0)
          s.mask[size_t(y - y0) * size_t(s.columns) + size_t(x - x0)] = qRed(line[x]) != 0 ? 1 : 2;
    }
  }
  stamps_.push_back(std::move(s));
  return stamps_.back();
}

bool QtCanvas::StampEllipse(int x, int y, int width, int height) {
  // Only where the painter would put whole opaque pixels of our pen and brush straight into an
  // image (see stampable_): a one-pixel solid pen set through SetPen.
  if (!stampable_ || !havePen_ || penWidth_ > 1 || penStyle_ != PenStyle::Solid || width < 0 || height < 0 ||
      width > kLargestStamp || height > kLargestStamp)
    return false;
  const EllipseStamp& s = StampOf(width, height, haveBrush_);
  // (The canvas's colours are 0x00BBGGRR, the image's 0xAARRGGBB.)
  auto rgb = [](uint32_t bgr) { return 0xFF000000u | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF); };
  const QRgb colours[3] = {0, rgb(penColour_), rgb(brushColour_)};
  const int w = s.columns;
  const int64_t left = int64_t(x) + s.left, top = int64_t(y) + s.top;
  const int64_t imageWidth = image_->width(), imageHeight = image_->height();
  if (s.rows == 0 || left >= imageWidth || top >= imageHeight || left + w <= 0 || top + s.rows <= 0) return true;
  uchar* const bits = image_->bits();
  const qsizetype stride = image_->bytesPerLine();
  for (int j = 0; j < s.rows; ++j) {
    const int64_t row = top + j;
    if (row < 0 || row >= imageHeight) continue;
    auto* line = reinterpret_cast<QRgb*>(bits + row * stride);
    const uint8_t* mask = s.mask.data() + size_t(j) * size_t(w);
    for (int i = 0; i < w; ++i) {
      const int64_t column = left + i;
      if (mask[i] != 0 && column >= 0 && column < imageWidth) line[column] = colours[mask[i]];
    }
  }
  return true;
}

void QtCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  painter_.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void QtCanvas::Frame(int x1, int y1, int x2, int y2, uint32_t colour) {
  QPen saved = painter_.pen();
  QBrush savedBrush = painter_.brush();
  painter_.setPen(ColourOf(colour));
  painter_.setBrush(Qt::NoBrush);
  painter_.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
  painter_.setPen(saved);
  painter_.setBrush(savedBrush);
}

void QtCanvas::Text(ScreenPoint p, std::string_view text, uint32_t colour, bool opaque) {
  QString t = plat::QStringFromCp1250(text);
  QFontMetrics metrics = painter_.fontMetrics();
  QRect box(p.x, p.y, metrics.horizontalAdvance(t) + 2, metrics.height());
  if (opaque) painter_.fillRect(box, painter_.brush());
  QPen saved = painter_.pen();
  painter_.setPen(ColourOf(colour));
  painter_.drawText(box, Qt::AlignLeft | Qt::AlignTop, t);
  painter_.setPen(saved);
}

void QtCanvas::SetFontHeight(int pixels) {
  if (!fontSaved_) defaultFont_ = painter_.font(), fontSaved_ = true;
  QFont font = defaultFont_;
  // Heights beyond a screen are no text anyone reads; they would only cost time.
  if (pixels > 0) font.setPixelSize(std::min(pixels, 2000));
  painter_.setFont(font);
}

void QtCanvas::Picture(const QImage& picture, int x, int y, int size) {
  painter_.drawImage(QRect(x, y, size, size), picture);
}

void QtCanvas::Icon(const QImage& sheet, int sx, int sy, int x, int y) {
  painter_.drawImage(QPoint(x, y), sheet, QRect(sx, sy, 8, 8));
}

}  // namespace canvas
