#pragma once
// The one way VMKZIP.DLL fails inside an operation: this exception, caught
// at the edge of ZipLibExec, which reports it once through the callback.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ziplib {

class ZipLibraryError : public std::runtime_error {
 public:
  ZipLibraryError(int32_t code, const std::string& text) : std::runtime_error(text), m_code(code) {}
  int32_t code() const { return m_code; }

 private:
  int32_t m_code;
};

// A callback answered non-zero: the operation stops without calling back
// again.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace ziplib
