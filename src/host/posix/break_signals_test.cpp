#include "host/posix/break_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "../tests/support/temp_dir.h"
#include "host/posix/files.h"

namespace morvelti::host {
namespace {

// Each case runs in a child process of its own, since the handlers stay
// for the life of the process; the child exits 0 when all held.
#define EXPECT_IN_CHILD(body) EXPECT_EXIT({ body std::_Exit(0); }, testing::ExitedWithCode(0), "")
#define CHECK(condition) \
  if (!(condition)) std::_Exit(__LINE__ % 250 + 1)

TEST(BreakSignals, CtrlCIsTakenOnceAndAStopSignalStays) {
  for (int stop : {SIGTERM, SIGHUP}) {
    EXPECT_IN_CHILD({
      InstallBreakSignals();
      CHECK(!TakeBreakSignal());
      // The count moves on with each signal, and with nothing else.
      const int before = *BreakSignalCount();
      CHECK(!TakeBreakSignal() && *BreakSignalCount() == before);
      ::raise(SIGINT);
      CHECK(*BreakSignalCount() != before);
      const int after_break = *BreakSignalCount();
      CHECK(BreakSignalPending());
      CHECK(TakeBreakSignal());
      CHECK(!TakeBreakSignal());
      CHECK(!StopSignalArrived());
      ::raise(stop);
      CHECK(*BreakSignalCount() != after_break);
      CHECK(StopSignalArrived());
      CHECK(TakeBreakSignal());
      CHECK(TakeBreakSignal());  // found by every poll
    });
  }
}

TEST(BreakSignals, SignalHeldBackBeforeTheStartArrivesOnInstalling) {
  EXPECT_IN_CHILD({
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
    ::raise(SIGTERM);  // its default action would end the process
    InstallBreakSignals();
    CHECK(StopSignalArrived());
  });
}

TEST(BreakSignals, WriteToAClosedPipeFailsInsteadOfEndingTheProcess) {
  EXPECT_IN_CHILD({
    InstallBreakSignals();
    int fds[2];
    CHECK(::pipe(fds) == 0);
    ::close(fds[0]);
    CHECK(::write(fds[1], "x", 1) == -1 && errno == EPIPE);
  });
}

TEST(BreakSignals, WaitEndsOnASignalThatCameBeforeIt) {
  EXPECT_IN_CHILD({
    InstallBreakSignals();
    int fds[2];
    CHECK(::pipe(fds) == 0);  // nothing is ever written
    ::raise(SIGINT);          // before the wait begins
    CHECK(!WaitReadableOrSignal(fds[0], -1));
    CHECK(TakeBreakSignal());
  });
}

// A read from a FIFO whose writer sends nothing ends when a stop signal
// comes, whenever it comes: before the read or while it waits.
TEST(BreakSignals, StopSignalEndsAReadThatWaitsForData) {
  testing_support::TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_IN_CHILD({
    InstallBreakSignals();
    const int writer = ::open(fifo.c_str(), O_RDWR);  // held open, silent
    CHECK(writer >= 0);
    PosixHostFiles files;
    FileHandle handle = -1;
    CHECK(files.OpenRead(fifo, /*plain_only=*/false, &handle) == kDosOk);
    timer_t timer;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGTERM;
    CHECK(::timer_create(CLOCK_MONOTONIC, &event, &timer) == 0);
    itimerspec in_a_moment{};
    in_a_moment.it_value.tv_nsec = 50'000'000;
    CHECK(::timer_settime(timer, 0, &in_a_moment, nullptr) == 0);
    char buffer[16];
    std::size_t got = 99;
    CHECK(files.Read(handle, buffer, sizeof buffer, &got) == kDosOk);
    CHECK(got == 0);
    CHECK(StopSignalArrived());
  });
}

}  // namespace
}  // namespace morvelti::host
