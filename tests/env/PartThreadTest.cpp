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

// The next part of the same object finds what the first left in its
// thread's own storage: it runs on the same thread, not on a new one.
TEST(PartThread, ThePartsOfOneObjectRunOnOneThread)
{
    const DWORD slot = TlsAlloc();
    ASSERT_NE(TLS_OUT_OF_INDEXES, slot);
    int marker = 0;
    void* found = nullptr;
    DWORD firstThread = 0, secondThread = 0;
    {
        CPartThread part;
        part.Begin([&] {
            firstThread = GetCurrentThreadId();
            TlsSetValue(slot, &marker);
        });
        ASSERT_TRUE(part.Wait(10000));
        part.Begin([&] {
            secondThread = GetCurrentThreadId();
            found = TlsGetValue(slot);
        });
        ASSERT_TRUE(part.Wait(10000));
        // A part begun while one runs waits for it: the first is over when
        // the second Begin returns, and the second comes after it.
        volatile LONG order = 0;
        part.Begin([&] {
            Sleep(200);
            InterlockedExchange(&order, 1);
        });
        part.Begin([&] { InterlockedExchange(&order, order * 10 + 2); });
        const LONG atSecondBegin = order;
        EXPECT_TRUE(part.Wait(10000));
        // 1, or 12 when the second has run already; 0 or 2 if Begin did not wait.
        EXPECT_TRUE(atSecondBegin == 1 || atSecondBegin == 12)
            << "the second part was begun before the first was over (" << atSecondBegin << ")";
        EXPECT_EQ(12, order);
    }
    EXPECT_NE(GetCurrentThreadId(), firstThread);
    EXPECT_EQ(firstThread, secondThread);
    EXPECT_EQ(&marker, found) << "the second part ran on a thread of its own";
    TlsFree(slot);
}

// An object whose part is still running waits for it as it goes.
TEST(PartThread, AnObjectThatGoesWaitsForItsPart)
{
    volatile LONG over = 0;
    {
        CPartThread part;
        part.Begin([&] {
            Sleep(200);
            InterlockedExchange(&over, 1);
        });
    }
    EXPECT_EQ(1, over);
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
