// Timings for the benchmark (tools/bench.sh). The program keeps no log: only
// when the environment variable DRV_BENCH_TRACE names a file at start-up does
// it append one line per measured span to that file ("event step
// milliseconds"). Without the variable a span costs one test of a flag read
// once per process; no clock is read and nothing is written.
#pragma once

// True when the variable named a file that could be opened.
bool BenchTraceOn();
// Milliseconds since an arbitrary fixed point (the performance counter).
double BenchClock();
// Appends "event step value" to the trace file (nothing when off).
void BenchTrace(const char* event, int step, double value);

// When the trace is on, traces "message_gap 0 ms" whenever one of the calling
// thread's message loops (its own or a modal one of the system: dialog boxes,
// message boxes, menus) takes a message from the queue at least 5 ms after
// the one before: the longest of them is the longest the window did not
// answer while messages waited (the benchmark keeps messages coming). Does
// nothing when the trace is off.
void BenchTraceMessageGaps();

// Measures its own lifetime and traces it as event/step when it ends.
class CBenchSpan {
public:
    CBenchSpan(const char* event, int step)
        : event(event), step(step), start(BenchTraceOn() ? BenchClock() : 0.0)
    {
    }
    ~CBenchSpan()
    {
        if (BenchTraceOn())
            BenchTrace(event, step, BenchClock() - start);
    }
    CBenchSpan(const CBenchSpan&) = delete;
    CBenchSpan& operator=(const CBenchSpan&) = delete;

private:
    const char* event;
    int step;
    double start;
};

// Adds its own lifetime, in milliseconds, to total when the trace is on: the
// parts of a step that runs many small calls are summed this way and traced
// once per step or slice (a line per call would cost more than the call).
class CBenchPart {
public:
    explicit CBenchPart(double& total) : total(total), start(BenchTraceOn() ? BenchClock() : 0.0) {}
    ~CBenchPart() { End(); }
    // Ends the part before the end of its scope; later calls add nothing.
    void End()
    {
        if (!ended && BenchTraceOn())
            total += BenchClock() - start;
        ended = true;
    }
    CBenchPart(const CBenchPart&) = delete;
    CBenchPart& operator=(const CBenchPart&) = delete;

private:
    double& total;
    double start;
    bool ended = false;
};
