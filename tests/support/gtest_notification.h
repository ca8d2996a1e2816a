// GoogleTest's Notification for the Windows build. GoogleTest builds the
// class on std::mutex and std::condition_variable, which the win32 thread
// model of the Windows toolchain does not have; every translation unit that
// includes GoogleTest gets this one instead (tests/CMakeLists.txt includes
// it first). Only GoogleTest's own tests of its threads wait on one; the
// program's tests run on one thread.
#pragma once

#include <atomic>

namespace testing::internal {

class Notification {
  public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true, std::memory_order_release); }
    // Waits for Notify on another thread.
    void WaitForNotification() {
        while (!notified_.load(std::memory_order_acquire)) {
        }
    }

  private:
    std::atomic<bool> notified_{false};
};

} // namespace testing::internal

#define GTEST_HAS_NOTIFICATION_ 1
