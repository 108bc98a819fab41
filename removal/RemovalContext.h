// What one removal pass works on. The removal view owns one and drives its
// steps; a console front end can drive the same steps without a window. The
// executors read and write only this, never a dialog.
#pragma once

#include "env/OSVersion.h"
#include "env/ResText.h"
#include "removal/WhatStays.h"
#include "scripts/TextUtil.h"
#include "scripts/UninstallData.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class CBackupStore;

// What happened to one item an executor handled.
enum RemovalResult {
    RESULT_REMOVED = 0,  // it was there and is gone
    RESULT_ABSENT = 1,   // it was not there
    RESULT_DEFERRED = 2, // it goes at the next start (detail: the mechanism)
    RESULT_REFUSED = 3,  // this program would not touch it (detail: the rule)
    RESULT_FAILED = 4,   // the system refused (error: the Win32 error)
};

const char* RemovalResultName(int result); // "removed", "absent", ...

struct CItemOutcome {
    std::string kind;   // "printer", "driver", "file", "registry" ...
    std::string item;   // the item as the executor named it (path, key, name)
    int result = RESULT_REMOVED;
    std::string detail; // mechanism of a deferral, rule of a refusal
    DWORD error = 0;    // Win32 error of a failure
};

// The front end that shows what an executor has to tell the user (the
// default-printer messages IDS_DEFAULT_REMOVED_NO_PRINTER and
// IDS_DEFAULT_REMOVED_NEW_DEFAULT).
class CRemovalFront {
public:
    virtual ~CRemovalFront() = default;
    // text is the composed message of string id textId.
    virtual void ShowNotice(UINT textId, const char* text) = 0;
};

class CUserHives;

class CRemovalContext {
public:
    CRemovalContext() = default;
    ~CRemovalContext();
    CRemovalContext(const CRemovalContext&) = delete;
    CRemovalContext& operator=(const CRemovalContext&) = delete;

    // Starts a pass: the outcome record and the recorded driver name are
    // emptied, what stays installed is taken from the spooler (which runs
    // now), the plan is built.
    void BeginPass();

    // Shows an executor's message through the front end; without one, a
    // message box with caption IDS_CAPTION.
    void Notify(UINT textId, const char* text);

    void Record(const char* kind, const std::string& item, int result, const char* detail = "",
                DWORD error = 0);
    // The outcomes recorded for one kind (all kinds for nullptr), oldest first.
    std::vector<CItemOutcome> OutcomesOf(const char* kind) const;

    // Closes the companion process handle and forgets it.
    void ForgetCompanion();

    CUninstallData* data = nullptr;           // not owned
    CRemovalFront* front = nullptr;           // not owned; nullptr: message boxes
    HWND window = nullptr;                    // handed to hook functions; may be none
    char driverDirPath[TEXT_SIZE] = {};       // PRINTDRIVERDIR, drive and directory
    char windowsDirPath[TEXT_SIZE] = {};      // WINDIR, drive and directory
    char driverSubfolderPath[TEXT_SIZE] = {}; // driver directory + first Directorys entry
    char recordedDriverName[TEXT_SIZE] = {};  // driver of the last printer deleted
    char companionPath[256] = {};
    HANDLE companionProcess = nullptr;        // owned; COMPANION_PLACEHOLDER on Win32s
    COSVersion platform;
    CResText texts;
    TextList systemDirs;  // SYSDIR, WINDIR, COLORDIR
    TextList spoolerDirs; // PRINTDRIVERDIR, PRINTPROCDIR and their "Windows 4.0" forms
    std::vector<CItemOutcome> outcomes;
    // Where a step that runs in slices goes on (RunStepSlice): the step, -1
    // when none has begun, and the next item of its list.
    int sliceStep = -1;
    std::size_t sliceNext = 0;
    // What such a step keeps from one slice to the next (the files step's
    // folder listings); empty between steps.
    std::shared_ptr<void> sliceState;
    // The thread a slice of such a step runs on while the front end waits
    // for it (RunStepSlice), between the waits.
    std::shared_ptr<void> slicePart;
    CWhatStays whatStays; // installed printers and drivers, kept current by the executors
    // The users of the pass with their hives (NT families; removal/UserHives.h),
    // built by BeginPass and released when the context goes.
    std::shared_ptr<CUserHives> userHives;
    // While an executor works on one user's items, Record writes into that
    // user's list instead (CRecordForUser); nullptr otherwise.
    std::vector<CItemOutcome>* recordInto = nullptr;
    // The backup of what this pass takes (removal/backup/Backup.h), nullptr
    // when none is kept; not owned. Record hands it every outcome.
    CBackupStore* backup = nullptr;

    // Stands for a companion program that could not be started on Win32s,
    // where its window is watched instead of a process.
    static const HANDLE COMPANION_PLACEHOLDER;
};

// Builds the system and spooler directory lists (appending; sorted, unique).
// Throws CFileSpecException when a location cannot be determined at all.
void BuildDirectoryLists(CRemovalContext& context);

// The same lists one directory variable at a time, for a front end that must
// not stop answering during the pauses: the variables are numbered from 0 to
// DirectoryVariableCount() - 1. AskDirectoryVariable(index, false) asks the
// first time and returns true when the variable is to be asked a second time
// after a pause of DIRECTORY_ASK_PAUSE ms (its result is then not used);
// AskDirectoryVariable(index, true) asks that second time. A variable is
// added to its list by the ask that returns false.
constexpr unsigned DIRECTORY_ASK_PAUSE = 100;
int DirectoryVariableCount();
bool AskDirectoryVariable(CRemovalContext& context, int index, bool second);

// The environment that names registry keys for a spooler environment:
// the program's own ("Windows x64" in the 64-bit build) for nullptr.
const char* EnvironmentKeyName(const char* environment);
