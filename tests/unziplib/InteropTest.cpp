// What other zip tools write, the library extracts byte for byte and tests
// good: Info-ZIP zip, 7-Zip, bsdtar and Python's zipfile, each deflated,
// stored, encrypted and streamed (data descriptors), with comments. The
// peers run as black boxes on a small tree made here.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <random>

#include "UnzipHarness.h"
#include "libabi/LibraryRecords.h"

namespace {

using namespace unztest;
namespace fs = std::filesystem;

struct PeerCase {
  const char* title;
  const char* tool;     // must be on PATH, else the case fails
  const char* command;  // run in the source tree; writes ../peer.zip
  const char* password;
};

const PeerCase kPeers[] = {
    {"zip_deflated", "zip", "zip -q -r -X ../peer.zip .", ""},
    {"zip_stored", "zip", "zip -q -r -0 ../peer.zip .", ""},
    {"zip_encrypted", "zip", "zip -q -r -P pw ../peer.zip .", "pw"},
    {"zip_streamed", "zip", "zip -q -r - . | cat > ../peer.zip", ""},
    {"zip_streamed_encrypted", "zip", "zip -q -r -P pw - . | cat > ../peer.zip", "pw"},
    {"zip_comments", "zip",
     "zip -q -r ../peer.zip . && echo 'archive comment' | zip -q -z ../peer.zip && "
     "printf 'entry comment\\n' | zip -q -c ../peer.zip text.txt",
     ""},
    {"7zz_deflated", "7zz", "7zz a -tzip -bd -bso0 ../peer.zip .", ""},
    {"7zz_stored", "7zz", "7zz a -tzip -mx0 -bd -bso0 ../peer.zip .", ""},
    {"7zz_encrypted", "7zz", "7zz a -tzip -ppw -mem=ZipCrypto -bd -bso0 ../peer.zip .", "pw"},
    {"bsdtar_deflated", "bsdtar", "bsdtar --format zip -cf ../peer.zip .", ""},
    {"bsdtar_stored", "bsdtar", "bsdtar --format zip --options zip:compression=store -cf ../peer.zip .", ""},
    {"bsdtar_encrypted", "bsdtar",
     "bsdtar --format zip --options zip:encryption=zipcrypt --passphrase pw -cf ../peer.zip .", "pw"},
    {"zipfile_deflated_comments", "python3",
     "python3 -c \"import zipfile,os\n"
     "with zipfile.ZipFile('../peer.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
     "  z.comment=b'archive comment'\n"
     "  for d,_,fs in os.walk('.'):\n"
     "    for f in fs:\n"
     "      p=os.path.join(d,f)[2:]; z.write(p,p)\n"
     "  z.getinfo('text.txt').comment=b'entry comment'\"",
     ""},
    {"zipfile_stored", "python3",
     "python3 -c \"import zipfile,os\n"
     "with zipfile.ZipFile('../peer.zip','w',zipfile.ZIP_STORED) as z:\n"
     "  for d,_,fs in os.walk('.'):\n"
     "    for f in fs:\n"
     "      p=os.path.join(d,f)[2:]; z.write(p,p)\"",
     ""},
    {"zipfile_streamed", "python3",
     "python3 -c \"import zipfile,os,sys\n"
     "class W:\n"
     "  def __init__(s): s.f=open('../peer.zip','wb')\n"
     "  def write(s,b): return s.f.write(b)\n"
     "  def flush(s): s.f.flush()\n"
     "with zipfile.ZipFile(W(),'w',zipfile.ZIP_DEFLATED) as z:\n"
     "  for d,_,fs in os.walk('.'):\n"
     "    for f in fs:\n"
     "      p=os.path.join(d,f)[2:]\n"
     "      n=zipfile.ZipInfo.from_file(p,p); n.compress_type=zipfile.ZIP_DEFLATED\n"
     "      with open(p,'rb') as i, z.open(n,'w') as o: o.write(i.read())\"",
     ""},
};

bool toolPresent(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A tree that exercises the paths that matter: a file larger than one
// 64 KiB piece in both compressible and incompressible form, an empty file,
// folders, a non-ASCII name.
void makeTree(const fs::path& root) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i) + " of a text\n";
  std::mt19937 random(1234);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  writeFile(root / "text.txt", text);
  writeFile(root / "noise.bin", noise);
  writeFile(root / "empty.txt", "");
  writeFile(root / "sub" / "deep" / "nested.txt", "nested\n");
  writeFile(root / "h\xC3\xA9llo.txt", "accent\n");
}

class PeerArchive : public testing::TestWithParam<PeerCase> {};

TEST_P(PeerArchive, ExtractsByteForByteAndTestsGood) {
  const PeerCase& c = GetParam();
  // Every peer of the table is installed by scripts/install-deps.sh; a
  // missing one fails rather than dropping its row unseen.
  ASSERT_TRUE(toolPresent(c.tool)) << c.tool
                                   << " is not installed (scripts/install-deps.sh installs it)";
  ScratchFolder scratch;
  const fs::path source = scratch.outer() / "source";
  makeTree(source);
  const std::string command = "cd '" + source.string() + "' && " + c.command;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const fs::path archive = scratch.outer() / "peer.zip";

  Options options;
  options.password = c.password;
  options.overwrite = true;
  const Outcome extracted = runUnzip(archive, options);
  EXPECT_TRUE(extracted.messageCodes().empty()) << extracted.messages();
  const std::vector<std::string> files = listTree(source);
  EXPECT_EQ(listTree(scratch.inner()), files);
  for (const auto& name : files) {
    EXPECT_EQ(readFile(scratch.inner() / name), readFile(source / name)) << name;
  }
  // DOS times have two-second steps.
  const auto when = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtime;
  };
  EXPECT_LE(std::abs(when(scratch.inner() / "text.txt") - when(source / "text.txt")), 2);

  options.test = true;
  const Outcome tested = runUnzip(archive, options);
  const auto counts = tested.ofAction(vmklib::kActionFileCount);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(tested.result, counts[0].value);
  EXPECT_GE(tested.result, static_cast<int32_t>(files.size()));
  EXPECT_TRUE(tested.messageCodes().empty()) << tested.messages();
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerArchive, testing::ValuesIn(kPeers),
                         [](const testing::TestParamInfo<PeerCase>& info) { return info.param.title; });

}  // namespace
