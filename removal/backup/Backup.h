// The backup a removal keeps of what it takes, and the restore that puts it
// back. A removal writes one backup folder: a data file per saved piece (a
// printer's registry tree, a driver's files, a file's bytes) and a manifest
// (manifest.json) that names every item with its data files, their sizes and
// SHA-256, and the removal's outcome for it. Each item is on disk before its
// removal begins, so a run stopped midway leaves a backup of what it took
// until then.
//
// The executors save: before an item is removed, its executor begins an item
// in the store of the context (context.backup, nullptr when no backup is
// kept), adds its data and fields and commits it; an item that cannot be
// saved is not removed. The item's kind and identity are the kind and item
// the executor records as the outcome, so CRemovalContext::Record attaches
// the outcome to it; an outcome of an item that was never saved (refused,
// failed, absent) is kept in the manifest as an item with nothing to put back.
//
// The restore reads a backup folder, checks it whole, and hands each item to
// the restorer of its kind (CKindRestorer), kinds in the order of their
// restorers.
#pragma once

#include <nlohmann/json.hpp>

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

constexpr int BACKUP_FORMAT_VERSION = 1;

struct CBackupDataFile {
    std::string name;          // file name inside the item's folder of the backup
    unsigned long long size = 0;
    std::string sha256;        // lower-case hex
};

// One item of a backup, as saved or as read from a manifest. Its texts
// (kind, identity, detail and every text in fields) are in the ANSI code page,
// as the executors hold them; the manifest holds them as UTF-8.
struct CBackupItem {
    std::string kind;          // the outcome kind: "printer", "driver", "file", "registry", ...
    std::string identity;      // the outcome item: printer name, path, key ...
    nlohmann::json fields = nlohmann::json::object(); // what the kind's restorer needs besides data
    std::vector<CBackupDataFile> files;
    // The removal's outcome (RemovalResult), -1 while none is recorded.
    int result = -1;
    std::string detail;
    DWORD error = 0;
    int number = 0;            // place in the manifest, from 1; its data files lie in "items\<number>\"
    // Committed through CommitItem: the removal saved it, and a restore has
    // something to put back. An outcome of an item never saved is not.
    bool saved = false;
};

// The facts of the run the manifest names: texts in the ANSI code page, the
// plan as the runner's report writes it (UTF-8).
struct CBackupRunFacts {
    std::string programVersion;
    std::string machine;       // computer name
    std::string windowsVersion;
    std::string architecture;  // "x64", "x86"
    std::string account;       // DOMAIN\user of the run
    std::string runId;
    nlohmann::json plan = nlohmann::json::object();
};

// The backup a removal writes.
class CBackupStore {
public:
    // Makes the folder (and its parents) with an access list that lets only
    // SYSTEM and Administrators in, nothing inherited. Refuses a folder that
    // is, or lies below, a reparse point, or that exists and is not empty.
    // false with a one-line reason when the folder cannot be used.
    bool Create(const std::string& folder, const CBackupRunFacts& facts, std::string& reason);

    // Starts an item; it is in the manifest once committed.
    CBackupItem& BeginItem(const char* kind, const std::string& identity);
    // The user whose hive or profile the items begun from now on are of
    // (fields "user": sid, name, profile; texts in the ANSI code page), a
    // null json for none: each such item carries it, so that a restore puts
    // it back into that user's hive.
    void SetItemUser(const nlohmann::json& user);
    // Writes bytes as a data file of the item, flushed to disk.
    bool AddData(CBackupItem& item, const char* name, const void* data, std::size_t size);
    bool AddData(CBackupItem& item, const char* name, const std::string& bytes)
    {
        return AddData(item, name, bytes.data(), bytes.size());
    }
    // Copies a file's bytes as a data file of the item (a file held without
    // sharing is read through backup semantics where the platform allows).
    bool AddFileCopy(CBackupItem& item, const char* name, const std::string& source);
    // Puts the item in the manifest, on disk when this returns true.
    bool CommitItem(CBackupItem& item);
    // Drops an item begun and not committed (its data files go).
    void AbandonItem(CBackupItem& item);

    // The removal's outcome of kind and identity: set on the committed item
    // of that kind and identity, else kept as an item with nothing to put back.
    void RecordOutcome(const char* kind, const std::string& identity, int result,
                       const std::string& detail, DWORD error);

    // Writes the whole manifest now (the front ends call it at each step's
    // end); between two writes the journal holds the items committed.
    bool WriteManifest();

    // Marks the backup complete (the run reached its end) and writes the manifest.
    bool Complete();

    const std::string& Folder() const;
    std::size_t Items() const;       // committed items with data
    unsigned long long Bytes() const; // data bytes written
    bool IsComplete() const;

    struct CState; // BackupStore.cpp

private:
    std::shared_ptr<CState> state_;
};

// A backup folder read for a restore or a listing.
struct CBackupReader {
    std::string folder;
    nlohmann::json manifest;          // as read
    std::vector<CBackupItem> items;   // in manifest order
    bool complete = false;
    // What Open found wrong and still read past (a changed manifest or
    // journal line); Check reports these first.
    std::vector<std::string> problems;
    // The journal ends in a line the run did not finish writing (it was
    // stopped); that line's item was not removed and is not read.
    bool tornJournal = false;

    // Reads the manifest and the journal's records it does not hold yet;
    // false with a reason when the manifest cannot be read.
    bool Open(const std::string& folder, std::string& reason);
    // Checks every data file against its size and SHA-256 and the folder's
    // safety (no reparse point, writable only by SYSTEM and Administrators);
    // each problem one line ("items\3\tree.bin: SHA-256 differs").
    std::vector<std::string> Check() const;
    // The path of a data file of an item.
    std::string DataPath(const CBackupItem& item, const std::string& name) const;
    bool ReadData(const CBackupItem& item, const std::string& name, std::string& bytes) const;
};

// What a restore did with one item.
enum RestoreOutcome {
    RESTORE_RESTORED = 0,
    RESTORE_ALREADY_PRESENT = 1, // present and identical
    RESTORE_NEWER_PRESENT = 2,   // present and different; left as it is (no --force)
    RESTORE_REFUSED = 3,         // a rule forbids it (detail: the rule)
    RESTORE_FAILED = 4,          // the system refused, or what was read back differs
    RESTORE_NOTHING = 5,         // the removal took nothing (refused, failed, absent)
};

const char* RestoreOutcomeName(int outcome); // "restored", "already present", ...

struct CRestoreResult {
    int outcome = RESTORE_RESTORED;
    std::string detail;
    DWORD error = 0;
    bool waitsRestart = false; // restored, but it takes effect at the next start
};

// The result of one item: its outcome with the detail and the Win32 error.
inline CRestoreResult RestoreResultOf(int outcome, const std::string& detail = "", DWORD error = 0)
{
    CRestoreResult result;
    result.outcome = outcome;
    result.detail = detail;
    result.error = error;
    return result;
}

struct CRestoreRequest {
    const CBackupReader& backup;
    const CBackupItem& item;
    bool whatIf = false;  // say what would be done, change nothing
    bool force = false;   // replace a different item present, saving it first into replaced
    CBackupStore* replaced = nullptr; // where --force saves what it replaces
};

// The restore of one kind: checks presence, restores, reads back and compares.
struct CKindRestorer {
    const char* kind;   // the backup item kind it restores
    int order;          // lower restores first: files, registry, services, monitors,
                        // print processors, drivers, printers, default, users'
                        // values, INI lines, start-up entries, shortcuts
    CRestoreResult (*restore)(CRestoreRequest& request);
};

// Every kind's restorer, in restore order.
const std::vector<CKindRestorer>& KindRestorers();
