/*
 * Reads an icon source whole and either keeps it as it is, when it is already an .ico file, or
 * passes the bytes and icon number to archive::extractIcon for a program or library. ToSfxIcon
 * re-encodes any icon as a single 32x32, 16-colour .ico. It decodes every image with Qt's ico
 * reader, keeps the largest, scales it, maps each opaque pixel to the nearest VGA palette entry
 * and writes the headers, palette, colour rows and mask rows itself.
 */
#include "browser/IconSource.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "archive/PeIcon.h"
#include "platform/File.h"
#include "platform/WinPath.h"

namespace browser {
namespace {

// Icon sources are read whole; 64 MiB is far above any real icon file or
// icon library.
constexpr int64_t kLargestIconSource = 64 << 20;

// Gives nullopt when the file cannot be opened, reports a negative size or one above the limit, or
// reads short.
std::optional<std::vector<uint8_t>> readFile(const std::string& winPath) {
  platform::File file = platform::File::open(winPath);
  if (!file.isOpen()) return std::nullopt;
  const int64_t size = file.size();
  if (size < 0 || size > kLargestIconSource) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file.readFully(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  return bytes;
}

// Checks the .ico header: reserved word 0, type 1, and an image count above 0. The 22 bytes are
// the 6-byte header plus one 16-byte directory entry.
bool looksLikeIco(const std::vector<uint8_t>& b) {
  return b.size() >= 22 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0 &&
         (b[4] | b[5] << 8) > 0;
}

// The 16 colours of the standard VGA palette, in their usual order.
constexpr QRgb kVga[16] = {0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080,
                           0xff008080, 0xffc0c0c0, 0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00,
                           0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff};

// Ignores alpha and uses the squared RGB distance. On a tie the lower index wins because of the
// strict <. For example, 0xff7f7f7f is 3 away from grey 0x808080 and much farther from every other
// entry, so it maps to index 8.
int nearest(QRgb c) {
  int best = 0;
  int bestDistance = INT32_MAX;
  for (int i = 0; i < 16; ++i) {
    const int dr = qRed(c) - qRed(kVga[i]);
    const int dg = qGreen(c) - qGreen(kVga[i]);
    const int db = qBlue(c) - qBlue(kVga[i]);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Little-endian, low byte first: 0x1234 is written as 0x34 then 0x12.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

std::optional<archive::TIcon> ExtractIconFromFile(const std::string& winPath, int index) {
  if (index < 0) return std::nullopt;
  auto bytes = readFile(winPath);
  if (!bytes) return std::nullopt;
  if (looksLikeIco(*bytes)) {
    // An .ico file holds only icon 0 in this scheme.
    if (index != 0) return std::nullopt;
    return *bytes;
  }
  return archive::extractIcon(*bytes, static_cast<size_t>(index));
}

archive::TIcon ToSfxIcon(const archive::TIcon& icon) {
  // Fast path: the size matches, and the first directory entry reads width 32, height 32 and 16
  // colours.
  if (icon.size() == archive::kSfxIconFileSize && looksLikeIco(icon) && icon[6] == 32 &&
      icon[7] == 32 && icon[8] == 16)
    return icon;
  QByteArray data(reinterpret_cast<const char*>(icon.data()), static_cast<qsizetype>(icon.size()));
  QBuffer buffer(&data);
  QImageReader reader(&buffer, "ico");
  // The largest image of the icon gives the best 32x32 picture.
  QImage best;
  // The first image is read before jumpToNextImage is asked, so a one-image icon is still read. A
  // null image has area 0, so the first decoded image wins unless a later one is larger.
  do {
    const QImage image = reader.read();
    if (!image.isNull() && image.width() * image.height() > best.width() * best.height())
      best = image;
  } while (reader.jumpToNextImage());
  if (best.isNull()) return {};
  // ARGB32 makes the alpha readable per pixel. The aspect ratio is ignored, so a 48x32 image is
  // squeezed to 32x32.
  const QImage image = best.convertToFormat(QImage::Format_ARGB32)
                           .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

  archive::TIcon out;
  out.reserve(archive::kSfxIconFileSize);
  // File header and its one directory entry.
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  out.push_back(32);
  out.push_back(32);
  out.push_back(16);
  out.push_back(0);
  put16(out, 1);  // planes
  put16(out, 4);  // bits per pixel
  put32(out, static_cast<uint32_t>(archive::kSfxIconImageSize));
  put32(out, static_cast<uint32_t>(archive::kIcoHeaderSize));
  // The image: a bitmap header of double height (colour and mask), the
  // palette, 4-bit colour rows and 1-bit mask rows, both bottom-up.
  put32(out, 40);
  put32(out, 32);
  put32(out, 64);
  put16(out, 1);
  put16(out, 4);
  put32(out, 0);
  put32(out, 32 * 32 / 2 + 32 * 4);
  put32(out, 0);
  put32(out, 0);
  put32(out, 16);
  put32(out, 0);
  // Palette entries are written blue, green, red, then a zero byte.
  for (QRgb c : kVga) {
    out.push_back(static_cast<uint8_t>(qBlue(c)));
    out.push_back(static_cast<uint8_t>(qGreen(c)));
    out.push_back(static_cast<uint8_t>(qRed(c)));
    out.push_back(0);
  }
  // Two pixels per byte, the left pixel in the high nibble. A pixel with alpha below 128 takes
  // index 0 and is hidden by the mask.
  for (int y = 31; y >= 0; --y)
    for (int x = 0; x < 32; x += 2) {
      auto colour = [&](int px) {
        const QRgb c = image.pixel(px, y);
        return qAlpha(c) < 128 ? 0 : nearest(c);
      };
      out.push_back(static_cast<uint8_t>(colour(x) << 4 | colour(x + 1)));
    }
  // One mask row is 4 bytes. A set bit marks a transparent pixel, and the leftmost pixel of each
  // group sits in bit 7.
  for (int y = 31; y >= 0; --y)
    for (int x = 0; x < 32; x += 8) {
      uint8_t bits = 0;
      for (int k = 0; k < 8; ++k)
        if (qAlpha(image.pixel(x + k, y)) < 128) bits |= static_cast<uint8_t>(0x80 >> k);
      out.push_back(bits);
    }
  return out;
}

}  // namespace browser
