/*
 * Builds the sort pictures from rows of text, one palette character per pixel, and turns their key
 * colour into alpha. builtinSortSymbol maps a resource name to one of four drawings.
 * sortSymbolImage picks a drawing, or one of the caller's two bitmaps, for the symbol and
 * direction, and passes each non-null picture through withTransparent.
 */
#include "widgets/SortSymbols.h"

#include <cstring>
#include <initializer_list>

namespace widgets {

namespace {

// Pictures are kept as text so they read as what they show. Colours come
// from the 16-colour palette: '.' is the aqua that stands for transparency.
QRgb paletteColour(char c) {
  switch (c) {
    case '#': return qRgb(0, 0, 128);     // navy: letters
    case 'g': return qRgb(128, 128, 128); // grey: arrows
    case 'k': return qRgb(0, 0, 0);
    case 'r': return qRgb(128, 0, 0);     // maroon: the direction arrow of a glyph
    // Any character not listed, '.' included, becomes aqua, which the callers later treat as
    // transparent.
    default: return qRgb(0, 255, 255);
  }
}

QImage fromRows(std::initializer_list<const char*> rows) {
  const int height = static_cast<int>(rows.size());
  // The width comes from the first row, so every row must be at least that long and the list must
  // not be empty.
  const int width = static_cast<int>(std::strlen(*rows.begin()));
  QImage image(width, height, QImage::Format_RGB32);
  int y = 0;
  for (const char* row : rows) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, paletteColour(row[x]));
    ++y;
  }
  return image;
}

QImage sortUp() {
  return fromRows({
      "...gg...",
      "..gggg..",
      ".gggggg.",
      "gggggggg",
      "...gg...",
      "...gg...",
      "...gg...",
  });
}

// The down arrow is the up arrow flipped top to bottom, so it stays 8 by 7.
QImage sortDown() { return sortUp().mirrored(false, true); }

QImage sortAZ() {
  return fromRows({
      "................",
      "..#.......r.....",
      ".#.#......r.....",
      "#...#.....r.....",
      "#####.....r.....",
      "#...#.....r.....",
      "#...#.....r.....",
      "..........r.....",
      "#####.....r.....",
      "....#.....r.....",
      "...#....rrrrr...",
      "..#......rrr....",
      ".#........r.....",
      "#####...........",
      "................",
      "................",
  });
}

QImage sortZA() {
  return fromRows({
      "................",
      "#####.....r.....",
      "....#.....r.....",
      "...#......r.....",
      "..#.......r.....",
      ".#........r.....",
      "#####.....r.....",
      "..........r.....",
      "..#.......r.....",
      ".#.#......r.....",
      "#...#...rrrrr...",
      "#####....rrr....",
      "#...#.....r.....",
      "#...#...........",
      "................",
      "................",
  });
}

QImage withTransparent(const QImage& source, QRgb transparent) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Only the RGB bits are compared. The alpha byte set by the conversion plays no part, and
      // matching pixels become fully transparent.
      if ((line[x] & 0x00FFFFFF) == (transparent & 0x00FFFFFF)) line[x] = qRgba(0, 0, 0, 0);
    }
  }
  return image;
}

}  // namespace

QImage builtinSortSymbol(const char* name) {
  if (std::strcmp(name, "SORTUP") == 0) return sortUp();
  if (std::strcmp(name, "SORTDN") == 0) return sortDown();
  if (std::strcmp(name, "SORTAZ") == 0) return sortAZ();
  if (std::strcmp(name, "SORTZA") == 0) return sortZA();
  return {};
}

QImage sortSymbolImage(TSortSymbol symbol, TSortDirection direction, const QImage& customAscending,
                       const QImage& customDescending) {
  const bool ascending = direction == sdAscending;
  switch (symbol) {
    case sgArrow:
      return withTransparent(builtinSortSymbol(ascending ? "SORTUP" : "SORTDN"), qRgb(0, 255, 255));
    case sgGlyph:
      return withTransparent(builtinSortSymbol(ascending ? "SORTAZ" : "SORTZA"), qRgb(0, 255, 255));
    case sgCustom: {
      const QImage& source = ascending ? customAscending : customDescending;
      if (source.isNull()) return {};
      // The key colour is read from pixel (0, 0), so a custom bitmap must keep its transparent
      // colour in that corner.
      return withTransparent(source, source.pixel(0, 0));
    }
    default:
      return {};
  }
}

}  // namespace widgets
