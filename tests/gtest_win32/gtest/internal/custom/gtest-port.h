// SPDX-License-Identifier: MIT
// GoogleTest's customisation header, found before its own for the Windows build.
//
// The win32 thread model's runtime of GCC 12 has no std::mutex or std::condition_variable,
// on which GoogleTest builds the Notification that its thread helper waits on. This one waits
// on a Win32 event instead (notification.cpp); the rest of GoogleTest's Windows thread
// support uses the system's calls already.
#ifndef TAVROLIN_GTEST_CUSTOM_PORT_H
#define TAVROLIN_GTEST_CUSTOM_PORT_H

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

// Lets a controller thread hold new threads back until it notifies them.
class Notification {
public:
    Notification();
    ~Notification();
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify();
    void WaitForNotification();

private:
    void* event_;  // a manual-reset event
};

}  // namespace testing::internal

#endif
