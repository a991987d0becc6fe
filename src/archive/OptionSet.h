#pragma once
// A small set over an enumeration, value i in bit i, so that the stored form
// of a set is exactly the bit pattern the documents and the settings file use.

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace archive {

template <typename Enum, typename Bits>
class OptionSet {
  static_assert(std::is_enum_v<Enum>);
  static_assert(std::is_unsigned_v<Bits>);

 public:
  constexpr OptionSet() = default;
  constexpr OptionSet(std::initializer_list<Enum> values) {
    for (Enum v : values) m_bits |= bit(v);
  }
  static constexpr OptionSet fromBits(Bits bits) {
    OptionSet s;
    s.m_bits = bits;
    return s;
  }
  constexpr Bits bits() const { return m_bits; }

  constexpr bool contains(Enum v) const { return (m_bits & bit(v)) != 0; }
  constexpr bool empty() const { return m_bits == 0; }
  constexpr OptionSet& include(Enum v) {
    m_bits |= bit(v);
    return *this;
  }
  constexpr OptionSet& exclude(Enum v) {
    m_bits &= static_cast<Bits>(~bit(v));
    return *this;
  }
  constexpr OptionSet& set(Enum v, bool on) { return on ? include(v) : exclude(v); }
  constexpr OptionSet& operator+=(Enum v) { return include(v); }
  constexpr OptionSet& operator-=(Enum v) { return exclude(v); }
  friend constexpr bool operator==(OptionSet a, OptionSet b) { return a.m_bits == b.m_bits; }

 private:
  static constexpr Bits bit(Enum v) {
    return static_cast<Bits>(Bits{1} << static_cast<unsigned>(v));
  }
  Bits m_bits = 0;
};

}  // namespace archive
