// SPDX-License-Identifier: MIT
// GoogleTest's Notification on a Win32 event (see gtest/internal/custom/gtest-port.h).
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace testing::internal {

Notification::Notification() : event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

Notification::~Notification() {
    ::CloseHandle(static_cast<HANDLE>(event_));
}

void Notification::Notify() {
    ::SetEvent(static_cast<HANDLE>(event_));
}

void Notification::WaitForNotification() {
    ::WaitForSingleObject(static_cast<HANDLE>(event_), INFINITE);
}

}  // namespace testing::internal
