// libFuzzer target: the decoders of Deflate64, bzip2, LZMA, Zstandard and
// xz on arbitrary bytes. The first byte picks the method and how the input
// is cut into pieces (the decoders must not care where a piece ends), and
// with its top bit, that bzip2 blocks are spread over worker threads; the
// output is bounded the way an entry's declared size bounds it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "unziplib/MethodDecoder.h"
#include "zipformat/MethodNames.h"
#include "zipformat/WorkerPool.h"

namespace {

constexpr std::array<uint16_t, 5> kMethods = {
    zipformat::kMethodDeflate64, zipformat::kMethodBzip2, zipformat::kMethodLzma,
    zipformat::kMethodZstandard, zipformat::kMethodXz};
constexpr size_t kDeclared = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned selector = data[0] & 0x7F;
  const uint16_t method = kMethods[selector % kMethods.size()];
  const size_t piece = size_t{1} << (selector / kMethods.size() % 17);  // 1 byte to 64 KiB
  const uint8_t* at = data + 1;
  size_t left = size - 1;
  const unziplib::PullInput input = [&](const uint8_t*& bytes, size_t& count) {
    count = left < piece ? left : piece;
    bytes = at;
    at += count;
    left -= count;
    return true;
  };
  size_t produced = 0;
  const unziplib::PushOutput output = [&](const uint8_t* bytes, size_t count) {
    if (count > kDeclared - produced) return false;
    // Touch every byte handed out, so that a read past a buffer shows.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    produced += count;
    return true;
  };
  unziplib::DecodeHelp help;
  if (data[0] & 0x80) {
    static zipformat::WorkerPool workers(2);
    help.workers = &workers;
    help.restart = [&] {
      at = data + 1;
      left = size - 1;
      return true;
    };
  }
  unziplib::decodeMethod(method, kDeclared, input, output, help);
  return 0;
}
