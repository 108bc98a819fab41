// A part run on a thread of its own: it runs there, the waiting thread learns
// when it is over, and a part that ran out of memory says so to the waiting
// thread.
#include "env/PartThread.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <new>

namespace {

TEST(PartThread, ThePartRunsOnAnotherThreadAndIsWaitedFor)
{
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, release);
    DWORD partThread = 0;
    CPartThread part;
    EXPECT_TRUE(part.Wait(0)) << "nothing begun, nothing to wait for";
    part.Begin([&] {
        partThread = GetCurrentThreadId();
        WaitForSingleObject(release, 10000);
    });
    EXPECT_FALSE(part.Wait(20)) << "the part is still waiting";
    SetEvent(release);
    EXPECT_TRUE(part.Wait(10000));
    EXPECT_NE(0u, partThread);
    EXPECT_NE(GetCurrentThreadId(), partThread);
    CloseHandle(release);
}

TEST(PartThread, APartOutOfMemoryThrowsOnTheWaitingThread)
{
    CPartThread part;
    part.Begin([] { throw std::bad_alloc(); });
    EXPECT_THROW(part.Wait(10000), std::bad_alloc);
    // Once said, the part is over.
    EXPECT_TRUE(part.Wait(0));
}

} // namespace
