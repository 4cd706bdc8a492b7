// The environment of every local storage test, set before any test makes the registry (which the last
// unlock reaches through the "file" vault site): the registry keeps its working folders in a folder of
// this program, and the remote fetch site is off.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "tests/support/KorTestTempFolder.h"

namespace {

class LocalStorageEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<KorTestTempFolder>();
    ::setenv("KorTemp", folder_->Root().c_str(), 1);
    ::setenv("NO_RUX_PAVO", "1", 1);
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<KorTestTempFolder> folder_;
};

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new LocalStorageEnvironment);

}  // namespace
