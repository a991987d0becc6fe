#pragma once
// The value types that the grid, its events and its callers share: the
// enumerations with their published names, the small sets over them, and the
// per-cell format record handed to OnGetCellFormat.

#include <QBrush>
#include <QColor>
#include <QFont>

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace widgets {

// A set over an enumeration, value i in bit i.
template <typename Enum>
class EnumSet {
  static_assert(std::is_enum_v<Enum>);

 public:
  constexpr EnumSet() = default;
  constexpr EnumSet(std::initializer_list<Enum> values) {
    for (Enum v : values) m_bits |= bit(v);
  }
  constexpr bool contains(Enum v) const { return (m_bits & bit(v)) != 0; }
  constexpr bool empty() const { return m_bits == 0; }
  constexpr std::uint32_t bits() const { return m_bits; }
  constexpr EnumSet& include(Enum v) {
    m_bits |= bit(v);
    return *this;
  }
  constexpr EnumSet& exclude(Enum v) {
    m_bits &= ~bit(v);
    return *this;
  }
  constexpr EnumSet& set(Enum v, bool on) { return on ? include(v) : exclude(v); }
  friend constexpr bool operator==(EnumSet a, EnumSet b) { return a.m_bits == b.m_bits; }

 private:
  static constexpr std::uint32_t bit(Enum v) {
    return std::uint32_t{1} << static_cast<unsigned>(v);
  }
  std::uint32_t m_bits = 0;
};

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TVertAlignment : std::uint8_t { taTopJustify, taBottomJustify, taMiddle };
enum TCellBevelStyle : std::uint8_t { cbNone, cbRaised, cbLowered };
enum TSortSymbol : std::uint8_t { sgNone, sgArrow, sgGlyph, sgCustom };

enum TGridDrawStateItem : std::uint8_t { gdSelected, gdFocused, gdFixed };
using TGridDrawState = EnumSet<TGridDrawStateItem>;

enum TGridOption : std::uint8_t {
  goFixedVertLine,
  goFixedHorzLine,
  goVertLine,
  goHorzLine,
  goRangeSelect,
  goDrawFocusSelected,
  goRowSizing,
  goColSizing,
  goRowMoving,
  goColMoving,
  goEditing,
  goTabs,
  goRowSelect,
  goAlwaysShowEditor,
  goThumbTracking,
};
using TGridOptions = EnumSet<TGridOption>;

// What a mouse press started; a click sorts only from gsNormal.
enum TGridState : std::uint8_t {
  gsNormal,
  gsSelecting,
  gsRowSizing,
  gsColSizing,
  gsRowMoving,
  gsColMoving,
};

// Inclusive cell rectangle, columns Left..Right and rows Top..Bottom.
struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool contains(int col, int row) const {
    return col >= Left && col <= Right && row >= Top && row <= Bottom;
  }
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

// Filled for every painted or measured cell; OnGetCellFormat may change any
// field. QFont has no colour, so the text colour travels beside it.
struct TFormatOptions {
  QBrush Brush;
  QFont Font;
  QColor FontColor;
  TAlignment AlignmentHorz = taLeftJustify;
  TVertAlignment AlignmentVert = taTopJustify;
  TCellBevelStyle Bevel = cbNone;
  QColor HighlightColor;
  QColor ShadowColor;
  bool HideText = false;
};

}  // namespace widgets
