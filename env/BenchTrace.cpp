// The benchmark trace: a file named by DRV_BENCH_TRACE, opened once.
#include "env/BenchTrace.h"

#include <windows.h>

#include <cstdio>

namespace {

struct TraceFile {
    std::FILE* file = nullptr;
    double ticksPerMs = 0.0;

    // Any early return leaves file null, which is what turns tracing off; an open file therefore
    // implies a nonzero ticksPerMs.
    TraceFile()
    {
        char path[MAX_PATH];
        DWORD length = GetEnvironmentVariableA("DRV_BENCH_TRACE", path, sizeof path);
        // A length of sizeof path or more means the value did not fit.
        if (length == 0 || length >= sizeof path)
            return;
        LARGE_INTEGER frequency;
        if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0)
            return;
        // Ticks per second to ticks per millisecond: 10,000,000 becomes 10,000.
        ticksPerMs = static_cast<double>(frequency.QuadPart) / 1000.0;
        file = std::fopen(path, "a");
    }
    ~TraceFile()
    {
        if (file)
            std::fclose(file);
    }
};

TraceFile& Trace()
{
    static TraceFile trace;
    return trace;
}

// Negative until a first message is taken, so that one reports no gap.
double g_lastMessage = -1.0;

LRESULT CALLBACK OnMessageTaken(int code, WPARAM removal, LPARAM message)
{
    // Messages only peeked at stay queued and would be counted again on removal.
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const double now = BenchClock();
        if (g_lastMessage >= 0.0 && now - g_lastMessage >= 5.0)
            BenchTrace("message_gap", 0, now - g_lastMessage);
        g_lastMessage = now;
    }
    return CallNextHookEx(nullptr, code, removal, message);
}

} // namespace

void BenchTraceMessageGaps()
{
    if (BenchTraceOn())
        SetWindowsHookExA(WH_GETMESSAGE, OnMessageTaken, nullptr, GetCurrentThreadId());
}

bool BenchTraceOn()
{
    static const bool on = Trace().file != nullptr;
    return on;
}

double BenchClock()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The divisor stays 0 when the variable is unset, so callers test BenchTraceOn() first.
    return static_cast<double>(now.QuadPart) / Trace().ticksPerMs;
}

void BenchTrace(const char* event, int step, double value)
{
    std::FILE* file = Trace().file;
    if (!file)
        return;
    std::fprintf(file, "%s %d %.3f\n", event, step, value);
    // Flushing each line keeps it even if the process ends abruptly.
    std::fflush(file);
}
