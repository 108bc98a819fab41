// The start-up work of the program without a window: the administrator
// check, the companion windows closed, the spooler stopped and started by
// platform family, the scripts found and loaded, the candidates built and the
// installed printers listed (with its retries). The loading dialog runs it one
// step per timer tick; a console front end runs the same steps in a loop.
#pragma once

#include "env/OSVersion.h"
#include "env/ResText.h"
#include "inventory/ActivePrinter.h"
#include "inventory/CommandLine.h"
#include "env/PartThread.h"
#include "scripts/ScriptLoader.h"
#include "scripts/TextUtil.h"
#include "scripts/UninstallData.h"

#include <memory>
#include <vector>

constexpr int LOADING_STEP_COUNT = 11;

// What became of one script found: loaded, or why not (the Win32 error of
// the failed open or read, 0 when there was none).
struct CScriptLoad {
    std::string path;
    int loaded = 0;
    ScriptLoadFailure failure = SCRIPT_LOADED;
    DWORD error = 0;
    std::string unread; // SCRIPT_NOT_WHOLE: the part the loader cannot read
};

// Loads every script of the list into the registry in list order and records
// what became of each.
void LoadFoundScripts(ProfileList& registry, const TextList& paths, std::vector<CScriptLoad>& loads);

// Process-wide values of the loading sequence: 0 at program start, never
// reset by the program. LoadingPauseDone: the pause between stopping and
// starting the spooler was kept; LoadingListingAttempts: how often the
// printers were listed.
extern int LoadingPauseDone;
extern int LoadingListingAttempts;

class CLoadingSequence {
public:
    // Reads the switches of this process's command line.
    CLoadingSequence();
    virtual ~CLoadingSequence();
    CLoadingSequence(const CLoadingSequence&) = delete;
    CLoadingSequence& operator=(const CLoadingSequence&) = delete;

    // Runs the step named by step and moves step on (step 3 stays once, for
    // the pause; a first listing that finds nothing goes back to step 1).
    // The id of an error text that ends the sequence, or 0. With sliceUntil
    // set (a GetTickCount64 value), step 4 starts the spooler on a thread and
    // the printers are listed on a thread from the spooler's start on (see
    // ListAhead): step 4 and step 8 each leave stepPending set while their
    // part runs, each RunStep waiting for it a moment, and the next RunStep
    // goes on with the step.
    UINT RunStep();

    // Whether RunStep passes over the step without running it (changesNothing
    // and a step that changes the machine).
    bool PassesOver(int stepNumber) const;

    // Appends a record for every printer that could be opened and read;
    // returns the number opened, 0 when none or when the listing failed.
    // What an earlier listing of this object put into the same list is
    // replaced, so that a repeated listing does not offer a printer twice.
    unsigned long BuildListOfInstalledPrinters(std::vector<CActivePrinter>& printers);
    // The same listing in slices: BeginListing prepares it; ContinueListing
    // goes on until the listing ends (true, *listed is what
    // BuildListOfInstalledPrinters returns) or until GetTickCount64 reaches
    // until (false: call again; 0 sets no limit). With a limit the listing
    // runs on a thread of its own and each call waits for it a moment; its
    // records go into the list in the call that finds it over.
    void BeginListing(std::vector<CActivePrinter>& printers);
    bool ContinueListing(ULONGLONG until, unsigned long* listed);
    // Whether a listing was begun and its records are not in the list yet.
    bool ListingUnderWay() const;

    CUninstallData* data = nullptr;
    SwitchList switches;
    int step = 0;
    COSVersion platform;
    TextList foundScripts;
    // The last loading of the scripts found, one record per script in load
    // order. The windowed program goes on with the scripts that loaded; the
    // console runner stops when one did not.
    std::vector<CScriptLoad> scriptLoads;
    CResText texts;
    // The steps that change the machine (companion windows closed, spooler
    // stopped and started) are passed over: a look that changes nothing.
    bool changesNothing = false;
    // The spooler is neither stopped nor started (steps 2 to 4 passed over):
    // a front end that knows nothing is to be removed that needs it stopped.
    bool leavesSpooler = false;
    // See RunStep: 0 runs every step whole.
    ULONGLONG sliceUntil = 0;
    bool stepPending = false;

    // The report of the last listing that failed (empty when none failed).
    char listingReport[256] = {};
    // The Win32 error of the last listing when the spooler did not answer
    // (RPC_S_SERVER_UNAVAILABLE), else 0.
    DWORD spoolerSilence = 0;
    // Where the last listing put its records: list and index range.
    std::vector<CActivePrinter>* listedInto = nullptr;
    std::size_t listedBegin = 0;
    std::size_t listedEnd = 0;

protected:
    // The front end's share of a step. The progress position and step size
    // (-1: unchanged); a message of the sequence that does not end it
    // (IDS_NO_SCRIPTS: no scripts found); the spooler that did not answer a
    // listing (IDS_SPOOLER_NOT_RESPONDING).
    virtual void MoveProgress(int position, int stepSize);
    virtual void ShowStopNotice(UINT textId);
    virtual void SpoolerNotAnswering();

private:
    struct PrinterListing;
    std::unique_ptr<PrinterListing> listing; // the listing between its slices
    CPartThread spoolerStart; // step 4's start between its slices
    int spoolerStarted = 0;

    // Starts the prepared listing, on a thread of its own or here, whole.
    void StartListing(bool onThread);
    // In slices, the listing of step 8 begins as soon as the spooler has
    // started (the end of step 4, or step 5 when step 4 had nothing to do):
    // it needs nothing of steps 5 to 7, and on a print server it takes
    // several ticks. Nothing when it is begun already, without data or
    // without a slice limit.
    void ListAhead();
    void FindAllScripts();
    void ApplyVeilorProfile();
};
