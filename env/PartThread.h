// A part of the loading or of a removal step that cannot be cut into slices
// (the spooler's start, one spooler listing of hundreds of printers, INI files
// written back), run on a thread of its own while the window goes on taking
// its messages. The part has what it works on to itself: the window's thread
// only waits for it.
#pragma once

#include <functional>

// How long one slice of a window waits for its part before it lets the
// window take its messages again.
constexpr unsigned long PART_WAIT_MS = 20;

class CPartThread {
public:
    CPartThread() = default;
    // Waits for a part that is still running.
    ~CPartThread();
    CPartThread(const CPartThread&) = delete;
    CPartThread& operator=(const CPartThread&) = delete;

    // Starts the part on a thread; when no thread can be made, the part runs
    // here, whole, and Wait answers at once. A part begun while one is still
    // running waits for it first. The parts of one object run one after
    // another on the same thread: a new thread's first calls into the system
    // cost more than the same calls later on, which a step of many slices
    // would pay at each slice.
    void Begin(std::function<void()> part);
    // Waits up to waitMs for the part; true once it is over (or when none
    // was begun). A part that ran out of memory throws std::bad_alloc here,
    // on the waiting thread, as the part would have thrown it there.
    bool Wait(unsigned long waitMs);

private:
    static unsigned long __stdcall Run(void* self);
    bool StartThread();

    std::function<void()> part;
    void* thread = nullptr;
    void* partReady = nullptr; // set by Begin for the thread (auto-reset)
    void* partOver = nullptr;  // set by the thread when a part is over
    bool running = false;      // a part begun and not yet waited for
    volatile long quit = 0;
    volatile long outOfMemory = 0;
};
