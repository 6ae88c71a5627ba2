// What a person sees of a window on the test's X server: a piece of the root
// as an image, checked by the test and, where CORVANE_SHOT_DIR names a
// folder, kept there as a PNG to look at.
#pragma once

#include <QDir>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <vector>

#include "XScreen.h"

inline QImage GrabScreen(XScreen& screen, const QRect& area) {
  const std::vector<unsigned> pixels = screen.Grab(area.x(), area.y(), area.width(), area.height());
  QImage image(area.size(), QImage::Format_RGB32);
  if (pixels.size() != static_cast<size_t>(area.width()) * area.height()) return QImage();
  for (int y = 0; y < area.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < area.width(); ++x) line[x] = 0xff000000u | pixels[static_cast<size_t>(y) * area.width() + x];
  }
  return image;
}

inline void KeepShot(const QImage& image, const QString& name) {
  const char* folder = std::getenv("CORVANE_SHOT_DIR");
  if (folder == nullptr || *folder == '\0') return;
  QDir().mkpath(QString::fromLocal8Bit(folder));
  image.save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral(".png")));
}

// Pure black pixels in the band of the given width along the image's edges:
// what a translucent margin shows where no compositor runs.
inline int BlackInBand(const QImage& image, int band) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool inBand = x < band || y < band || x >= image.width() - band || y >= image.height() - band;
      if (inBand && (image.pixel(x, y) & 0xffffffu) == 0) ++count;
    }
  }
  return count;
}

// A frameless window over another of colour below, as the screen shows it:
// the window with kShotAround pixels around it.
constexpr int kShotAround = 8;
constexpr unsigned kPlainBorder = 0xb4bcc8;  // the border drawn without a compositor

inline QImage FrameShot(XScreen& screen, const QWidget& window) {
  return GrabScreen(screen, window.geometry().adjusted(-kShotAround, -kShotAround, kShotAround, kShotAround));
}

// rgb is below's colour, or a little darker (under a faint shadow).
inline bool NearColour(unsigned rgb, unsigned below) {
  for (int shift : {16, 8, 0}) {
    const int got = (rgb >> shift) & 0xff, want = (below >> shift) & 0xff;
    if (got > want || got < want * 7 / 10) return false;
  }
  return true;
}

// With a compositor: the window's margin shows the window below, darkened by
// the shadow near the frame.
inline bool LooksComposited(const QImage& shot, unsigned below) {
  if (shot.isNull()) return false;
  const int y = shot.height() / 2;
  const unsigned outside = shot.pixel(kShotAround / 2, y) & 0xffffffu;
  const unsigned edge = shot.pixel(kShotAround, y) & 0xffffffu;               // the window's first column
  const unsigned shadow = shot.pixel(kShotAround + 5, y) & 0xffffffu;         // by the frame
  return outside == below && NearColour(edge, below) && NearColour(shadow, below) && shadow != below;
}

// Without one: no margin, the window's own one-pixel border, the frame's
// white inside it, and nothing black anywhere near the edges.
inline bool LooksPlain(const QImage& shot, unsigned below) {
  if (shot.isNull()) return false;
  const int w = shot.width(), h = shot.height(), a = kShotAround;
  for (const QPoint& p : {QPoint(a, h / 2), QPoint(w - a - 1, h / 2), QPoint(w / 2, a), QPoint(w / 2, h - a - 1),
                          QPoint(a, a), QPoint(w - a - 1, h - a - 1)}) {
    if ((shot.pixel(p) & 0xffffffu) != kPlainBorder) return false;
  }
  return (shot.pixel(a + 1, h / 2) & 0xffffffu) == 0xffffffu && (shot.pixel(a - 1, h / 2) & 0xffffffu) == below &&
         BlackInBand(shot, 3 * a) == 0;
}
