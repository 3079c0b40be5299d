// main of the GoogleTest programs: every test runs in a private root, so that
// code which writes instrument paths ("/var/ftp/HD", "/var/log/ret", ...)
// never reaches the machine's own folders. A test that changes the root for a
// while returns with restore_root_dir(); one that leaves it at the machine's
// "/" fails here.
#include <gtest/gtest.h>

#include <string>

#include "platform/root.h"

namespace {
class RootKeeper : public testing::EmptyTestEventListener {
 public:
  explicit RootKeeper(std::string root) : root_(std::move(root)) {}

  void OnTestEnd(const testing::TestInfo&) override {
    if (root_dir() == root_) return;
    if (root_dir().empty())
      ADD_FAILURE() << "the test left the root at the machine's \"/\" (set_root_dir(\"\")); "
                       "return with restore_root_dir()";
    restore_root_dir();
  }

 private:
  std::string root_;
};
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::string root = use_private_root("xx57-tests");
  // Ahead of the result printer, so that a failure added at the end of a
  // test is printed with it.
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
  listeners.Append(new RootKeeper(root));
  if (printer) listeners.Append(printer);
  return RUN_ALL_TESTS();
}
