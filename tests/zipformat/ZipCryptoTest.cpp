/*
 * Checks the traditional zip encryption stream two ways: a round trip between two ZipCrypto
 * objects made from one password, and decryption of an archive written by the external zip
 * command. Both sides work in the same order: the writer makes the 12-byte header and then
 * encrypts, and the reader decrypts the header and then the data, so their key states stay in
 * step.
 */
#include "zipformat/ZipCrypto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Scratch.h"
#include "zipformat/CentralDirectory.h"

namespace {

namespace fs = std::filesystem;

TEST(ZipCrypto, EncryptThenDecryptGivesThePlainTextAndTheCheckByte) {
  const std::array<uint8_t, 11> random{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::vector<uint8_t> data(1000);
  // Multiplying by 7 makes the bytes vary, so a stream that changed nothing would fail the next
  // check.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> plain = data;

  zipformat::ZipCrypto writer("s3cret");
  auto header = writer.makeHeader(random, 0xAB);
  writer.encrypt(data);
  EXPECT_NE(data, plain);

  zipformat::ZipCrypto reader("s3cret");
  EXPECT_EQ(reader.decryptHeader(header), 0xAB);
  reader.decrypt(data);
  EXPECT_EQ(data, plain);

  // One character differs from the writer's password, so the header's last byte should not decrypt
  // to the check byte.
  zipformat::ZipCrypto wrong("secret");
  std::vector<uint8_t> copy = plain;
  EXPECT_NE(wrong.decryptHeader(header), 0xAB);  // holds for this header
}

// What another zip tool encrypts, our stream decrypts: the check byte and
// the stored bytes come out right.
TEST(ZipCrypto, DecryptsWhatInfoZipWrites) {
  // Without the zip command the test fails here rather than being skipped.
  ASSERT_EQ(std::system("command -v zip >/dev/null 2>&1"), 0)
      << "zip is not installed (scripts/install-deps.sh installs it)";
  const testsupport::ScratchDir scratch("vmk_zipcrypto_");
  const fs::path dir = scratch.path();
  const std::string content = "The quick brown fox jumps over the lazy dog, twice over.";
  std::ofstream(dir / "plain.txt", std::ios::binary) << content;
  // -0 stores the file uncompressed, so the bytes after the encryption header decrypt straight to
  // the content.
  const std::string cmd = "cd '" + dir.string() + "' && zip -q -0 -P pw one.zip plain.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  std::ifstream in(dir / "one.zip", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  zipformat::MemorySource source(bytes);
  zipformat::CentralDirectory cd;
  std::string error;
  ASSERT_TRUE(zipformat::readCentralDirectory(source, cd, error)) << error;
  ASSERT_EQ(cd.entries.size(), 1u);
  const auto& e = cd.entries[0];
  ASSERT_TRUE(e.encrypted());
  zipformat::LocalHeader lh;
  ASSERT_TRUE(zipformat::readLocalHeader(source, e, cd.centralOffset, lh, error)) << error;
  ASSERT_EQ(e.compressedSize, content.size() + zipformat::kCryptHeaderSize);

  std::array<uint8_t, zipformat::kCryptHeaderSize> header;
  std::copy_n(bytes.begin() + lh.dataOffset, header.size(), header.begin());
  zipformat::ZipCrypto crypto("pw");
  // The expected check byte is worked out from the entry's CRC, its DOS time and whether it has a
  // data descriptor.
  EXPECT_EQ(crypto.decryptHeader(header),
            zipformat::cryptCheckByte(e.crc, e.dosDateTime, e.hasDataDescriptor()));
  // Only the bytes past the header: compressedSize 12 larger than the content covers the two.
  std::vector<uint8_t> data(bytes.begin() + lh.dataOffset + header.size(),
                            bytes.begin() + lh.dataOffset + e.compressedSize);
  crypto.decrypt(data);
  EXPECT_EQ(std::string(data.begin(), data.end()), content);
}

}  // namespace
