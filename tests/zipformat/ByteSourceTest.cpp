// A file read through windows of any length gives the bytes the file
// holds, wherever reads fall against the windows, and nothing outside it.

#include "zipformat/ByteSource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <vector>

#include "Scratch.h"
#include "platform/File.h"

namespace {

TEST(FileSource, ReadsTheFileThroughWindowsOfAnyLength) {
  const testsupport::ScratchDir scratch("vmk_bytesource_");
  const std::string path = scratch.path() + "/data";
  std::vector<uint8_t> bytes(300 * 1024 + 17);
  std::mt19937 random(5);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  platform::File file = platform::File::open(path);
  ASSERT_TRUE(file.isOpen());
  zipformat::FileSource source(file);
  ASSERT_EQ(source.size(), bytes.size());

  // Lengths below the least window, between, the default, and beyond it.
  for (size_t window : {size_t{100}, size_t{4096}, size_t{10000}, size_t{64 * 1024}, size_t{1 << 20}}) {
    SCOPED_TRACE(window);
    source.setWindowLength(window);
    std::vector<uint8_t> out;
    for (int i = 0; i < 2000; ++i) {
      // Mostly short reads moving forward, as records are read; some
      // longer than a window, some back, some touching the end.
      const size_t count = i % 50 == 0 ? random() % 70000 : random() % 300;
      const uint64_t offset = i % 7 == 0 ? bytes.size() - count : random() % (bytes.size() - count);
      out.assign(count, 0);
      ASSERT_TRUE(source.readAt(offset, out.data(), count)) << offset << "+" << count;
      ASSERT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset)));
    }
    uint8_t one = 0;
    EXPECT_FALSE(source.readAt(bytes.size(), &one, 1));
    EXPECT_FALSE(source.readAt(bytes.size() - 3, out.data(), 4));
    EXPECT_TRUE(source.readAt(bytes.size(), &one, 0));
  }
}

}  // namespace
