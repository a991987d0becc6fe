#pragma once
// The pictures painted beside the sort column's title: the built-in arrows
// (8 by 7) and glyphs (16 by 16), or the caller's own bitmaps, each with its
// transparent colour already turned into transparency.

#include "widgets/GridSort.h"
#include "widgets/GridTypes.h"

#include <QImage>

namespace widgets {

// The built-in pictures by their resource names: "SORTUP", "SORTDN",
// "SORTAZ", "SORTZA". An unknown name gives a null image.
QImage builtinSortSymbol(const char* name);

// The picture for a symbol and direction. Built-in pictures treat aqua as
// transparent, custom ones the colour of their top-left pixel. Null for
// sgNone or an empty custom bitmap.
QImage sortSymbolImage(TSortSymbol symbol, TSortDirection direction, const QImage& customAscending,
                       const QImage& customDescending);

}  // namespace widgets
