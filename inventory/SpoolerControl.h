// Stopping and starting the print spooler service, and closing the Windows 95
// spooler process's window.
#pragma once

// 1 when the service "Spooler" accepted the stop request. Does not wait.
int StopSpooler();

// 1 when the service "Spooler" was started or was already running. Does not
// wait for the running state.
int StartSpooler();

// StartSpooler on a thread of its own, for a window that must go on taking
// its messages: the service manager answers a start only once the service's
// process has started, which takes a good part of a second on a loaded
// machine. The object waits for the thread when it goes.
class CSpoolerStart {
public:
    CSpoolerStart() = default;
    ~CSpoolerStart();
    CSpoolerStart(const CSpoolerStart&) = delete;
    CSpoolerStart& operator=(const CSpoolerStart&) = delete;

    // Starts the thread; false when no thread could be made (then the start
    // was made here, whole, and Wait answers at once).
    bool Begin();
    // Waits up to waitMs for the start; true once it is over, with *started
    // what StartSpooler returned.
    bool Wait(unsigned long waitMs, int* started);

private:
    static unsigned long __stdcall Run(void* self);
    void* thread = nullptr;
    volatile long result = 0;
    bool begun = false;
};

// 1 when a "SpoolProcessClass" window was found and told to close (after a
// pause of one second), else 0 at once.
int CloseSpoolProcessWindow();
