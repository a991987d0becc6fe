// The files the windows read beside the program: the animated pictures and
// the help document with the topic the Help commands open.
#include <gtest/gtest.h>

#include <QImageReader>

#include "Scratch.h"
#include "util/EXPL_AboutBoxUnit.h"

namespace {

TEST(ProgramFiles, PicturesAreAnimatedGifsWithATransparentBackground) {
  const std::pair<const char*, int> pictures[] = {
      {"Zip2Files.gif", 80}, {"Zip2Exe.gif", 80}, {"ZipRun.gif", 48}, {"ZipErr.gif", 48}};
  for (const auto& [name, side] : pictures) {
    SCOPED_TRACE(name);
    QImageReader reader(QString(VMK_BIN_DIR "/") + name);
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.format(), "gif");
    EXPECT_GT(reader.imageCount(), 3);
    EXPECT_EQ(reader.loopCount(), -1);  // for ever
    const QImage first = reader.read();
    EXPECT_EQ(first.size(), QSize(side, side));
    EXPECT_TRUE(first.hasAlphaChannel());
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
  }
}

TEST(ProgramFiles, HelpDocumentHasTheTopicTheHelpCommandsOpen) {
  const std::string help = testsupport::readFile(VMK_BIN_DIR "/velomark.html");
  EXPECT_NE(help.find("id=\"topic-" + std::to_string(util::kAboutHelpTopic) + "\""),
            std::string::npos);
  for (const char* part : {"id=\"browser\"", "id=\"backup\"", "id=\"extract\"", "id=\"sfx\""})
    EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
