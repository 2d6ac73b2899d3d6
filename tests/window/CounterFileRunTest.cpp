// Whole runs with a counter file that is there but cannot be read: start-up
// reports it as ever, the close timer then leaves the file and its counts
// alone and ends the program as usual, and a reset by the user still saves.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/window/WholeRun.h"

namespace tovrel::testing {
namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Root reads any file, so the runs go on in a child process that has become
// nobody; the file and its directory would let nobody replace it.
void BecomeNobody() {
    if (geteuid() == 0 && (setgid(kNoGroup) != 0 || setuid(kNobody) != 0)) {
        _exit(2);
    }
}

class UnreadableCounterFile : public WholeRun {
protected:
    void SetUp() override {
        WriteCounterFileBytes(before_);
        ASSERT_EQ(chown("resetw.dat", kNobody, kNoGroup), 0);
        ASSERT_EQ(chmod("resetw.dat", 0200), 0);
        ASSERT_EQ(chmod(".", 0777), 0);
    }

    const std::string before_ = CounterFileBytes("41", "01/01/99", "7");
};

TEST_F(UnreadableCounterFile, CloseTimerLeavesItAndEndsTheRun) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "handing the file to nobody needs root";
    }
    EXPECT_EXIT(
        {
            BecomeNobody();
            At(2000);
            Run();
            EXPECT_TRUE(exit_ && exit_->code == 0 && exit_->time_ms == 2000);
            EXPECT_EQ(ReportMessages(), std::vector<std::string>{"File access denied."});
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadCounterFileBytes(), before_);
}

TEST_F(UnreadableCounterFile, ResetStillSaves) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "handing the file to nobody needs root";
    }
    EXPECT_EXIT(
        {
            BecomeNobody();
            At(100);
            Screen().DismissReport();
            Click(kOnResetButton);
            Click(kOnResetButton);
            Then([&] {
                EXPECT_EQ(std::string(Window().Label2->Caption), "1");
                EXPECT_EQ(std::string(Window().Label4->Caption), "1");
            });
            At(2000);
            Run();
            EXPECT_TRUE(exit_ && exit_->code == 0 && exit_->time_ms == 2000);
            EXPECT_EQ(ReportMessages(), std::vector<std::string>{"File access denied."});
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("1", "00.00.00", "1"));
}

}  // namespace
}  // namespace tovrel::testing
