// GoogleTest inside the one test application (see QtHarness.h).
#include <gtest/gtest.h>

#include "QtHarness.h"

int main(int argc, char** argv) {
  testsupport::QtHarness harness(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
