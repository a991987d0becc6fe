#pragma once
// What the decoder needs of an entry's cipher: the stored bytes turned back
// into the compressed ones, piece by piece, in order.

#include <cstdint>
#include <span>

namespace zipformat {

class DataDecryptor {
 public:
  virtual ~DataDecryptor() = default;
  // In place; the stream continues across calls.
  virtual void decrypt(std::span<uint8_t> bytes) = 0;
};

}  // namespace zipformat
