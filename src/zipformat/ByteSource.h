#pragma once
// Random access to an archive's bytes: a file or a buffer in memory (tests,
// fuzzing). Reads either deliver every byte asked for or fail; nothing is
// read outside [0, size()).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {
class File;
}

namespace zipformat {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // False when [offset, offset + count) is not entirely inside the source
  // or cannot be read.
  virtual bool readAt(uint64_t offset, void* out, size_t count) = 0;

 protected:
  bool inside(uint64_t offset, size_t count) const {
    return offset <= size() && count <= size() - offset;
  }
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
  uint64_t size() const override { return m_bytes.size(); }
  bool readAt(uint64_t offset, void* out, size_t count) override;

 private:
  std::span<const uint8_t> m_bytes;
};

// Reads through an open platform file; the size is taken once at
// construction. Small reads are served from a window of the file read in
// one go: the records of an archive are read in many small pieces, mostly
// in order. The file must not change while the source is in use.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::File& file);
  uint64_t size() const override { return m_size; }
  bool readAt(uint64_t offset, void* out, size_t count) override;
  // How much a new window reads, from kMinWindow to kWindow. A reader of
  // records far apart reads less, not bytes it will not use.
  void setWindowLength(size_t length);

  static constexpr size_t kWindow = 64 * 1024;
  static constexpr size_t kMinWindow = 4 * 1024;

 private:
  bool readDirect(uint64_t offset, void* out, size_t count);

  platform::File& m_file;
  uint64_t m_size = 0;
  std::vector<uint8_t> m_window;
  uint64_t m_windowStart = 0;
  size_t m_windowLength = kWindow;
};

}  // namespace zipformat
