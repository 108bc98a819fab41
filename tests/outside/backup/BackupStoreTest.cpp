// The backup store and its reader, on Wine's real file system: what a run
// writes (data files, the journal, the sealed manifest) reads back whole;
// a run stopped midway leaves what it committed; a changed byte, a missing
// data file, another writer or a link is found; a folder below a link is
// refused before anything is written.

#include "removal/RemovalContext.h"
#include "removal/backup/Backup.h"
#include "removal/backup/Sha256.h"

#include "TestWorld.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string TempRoot()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + "orvbackup" + std::to_string(GetCurrentProcessId());
}

std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

CBackupRunFacts Facts()
{
    CBackupRunFacts facts;
    facts.programVersion = "1.0.0";
    facts.machine = "ORVMACHINE";
    facts.windowsVersion = "6.1";
    facts.architecture = "x64";
    facts.account = "ORV\\admin";
    facts.runId = "run-1";
    facts.plan = {{"printers", {"ORV Printer"}}};
    return facts;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

bool Mentions(const std::vector<std::string>& problems, const std::string& part)
{
    for (const std::string& problem : problems)
        if (problem.find(part) != std::string::npos)
            return true;
    return false;
}

class BackupStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = TempRoot();
        testworld::DeleteFolderTree(root);
        CreateDirectoryA(root.c_str(), nullptr);
        folder = root + "\\Backups\\20270104T120000Z-run-1";
        source = root + "\\source.dll";
        ASSERT_TRUE(WriteFileBytes(source, sourceBytes));
    }
    void TearDown() override
    {
        world.Remove();
        testworld::DeleteFolderTree(root);
    }

    // A run of three items: a printer's tree and a file's bytes saved and
    // removed, a service refused (nothing saved).
    void RunThreeItems(CBackupStore& store, bool complete)
    {
        std::string reason;
        ASSERT_TRUE(store.Create(folder, Facts(), reason)) << reason;
        CBackupItem& printer = store.BeginItem("printer", "ORV Printer");
        printer.fields["default"] = true;
        ASSERT_TRUE(store.AddData(printer, "tree.bin", treeBytes));
        ASSERT_TRUE(store.CommitItem(printer));
        store.RecordOutcome("printer", "ORV Printer", RESULT_REMOVED, "", 0);
        CBackupItem& file = store.BeginItem("file", source);
        ASSERT_TRUE(store.AddFileCopy(file, "bytes", source));
        ASSERT_TRUE(store.CommitItem(file));
        store.RecordOutcome("file", source, RESULT_DEFERRED, "PendingFileRenameOperations", 0);
        store.RecordOutcome("service", "OrvSvc", RESULT_REFUSED, "a service Windows owns", 0);
        if (complete) {
            ASSERT_TRUE(store.Complete());
        }
    }

    std::string DataFile(int number, const std::string& name) const
    {
        return folder + "\\items\\" + std::to_string(number) + "\\" + name;
    }

    testworld::TestWorld world{"backupstore"};
    std::string root, folder, source;
    const std::string sourceBytes = std::string("MZ\x90\0\3\0", 6) + std::string(70000, '\x5a');
    const std::string treeBytes = std::string("tree\0\1\2", 7);
};

TEST_F(BackupStoreTest, WhatARunWritesReadsBackWhole)
{
    CBackupStore store;
    RunThreeItems(store, true);
    EXPECT_EQ(2u, store.Items());
    EXPECT_EQ(treeBytes.size() + sourceBytes.size(), store.Bytes());
    EXPECT_TRUE(store.IsComplete());

    CBackupReader reader;
    std::string reason;
    ASSERT_TRUE(reader.Open(folder, reason)) << reason;
    EXPECT_TRUE(reader.complete);
    EXPECT_FALSE(reader.tornJournal);
    EXPECT_EQ("", Joined(reader.Check()));
    ASSERT_EQ(3u, reader.items.size());
    const CBackupItem& printer = reader.items[0];
    EXPECT_EQ("printer", printer.kind);
    EXPECT_EQ("ORV Printer", printer.identity);
    EXPECT_EQ(true, printer.fields.value("default", false));
    EXPECT_EQ(RESULT_REMOVED, printer.result);
    ASSERT_EQ(1u, printer.files.size());
    EXPECT_EQ(Sha256Hex(treeBytes), printer.files[0].sha256);
    std::string bytes;
    ASSERT_TRUE(reader.ReadData(printer, "tree.bin", bytes));
    EXPECT_EQ(treeBytes, bytes);
    const CBackupItem& file = reader.items[1];
    EXPECT_EQ(RESULT_DEFERRED, file.result);
    EXPECT_EQ("PendingFileRenameOperations", file.detail);
    ASSERT_TRUE(reader.ReadData(file, "bytes", bytes));
    EXPECT_EQ(sourceBytes, bytes);
    EXPECT_EQ(sourceBytes.size(), file.files[0].size);
    const CBackupItem& service = reader.items[2];
    EXPECT_EQ("service", service.kind);
    EXPECT_EQ(RESULT_REFUSED, service.result);
    EXPECT_TRUE(service.files.empty());
    // The run's facts are in the manifest.
    EXPECT_EQ(BACKUP_FORMAT_VERSION, reader.manifest.value("format", 0));
    EXPECT_EQ("ORVMACHINE", reader.manifest.value("machine", ""));
    EXPECT_EQ("x64", reader.manifest.value("architecture", ""));
    EXPECT_EQ("run-1", reader.manifest.value("runId", ""));
    EXPECT_EQ(Facts().plan, reader.manifest["plan"]);
}

// A run stopped before its manifest was written again: the journal holds
// every item committed and every outcome, and the backup is not complete.
TEST_F(BackupStoreTest, AStoppedRunLeavesWhatItCommitted)
{
    {
        CBackupStore store;
        RunThreeItems(store, false);
    }
    CBackupReader reader;
    std::string reason;
    ASSERT_TRUE(reader.Open(folder, reason)) << reason;
    EXPECT_FALSE(reader.complete);
    EXPECT_EQ("", Joined(reader.Check()));
    ASSERT_EQ(3u, reader.items.size());
    EXPECT_EQ(RESULT_REMOVED, reader.items[0].result);
    EXPECT_EQ(RESULT_DEFERRED, reader.items[1].result);
    EXPECT_EQ(RESULT_REFUSED, reader.items[2].result);
    // The manifest written at a step's end and the journal after it merge.
    CBackupStore later;
    const std::string first = folder;
    folder += "-2";
    std::string laterReason;
    ASSERT_TRUE(later.Create(folder, Facts(), laterReason)) << laterReason;
    CBackupItem& one = later.BeginItem("registry", "HKLM\\SOFTWARE\\ORV");
    ASSERT_TRUE(later.AddData(one, "tree.bin", treeBytes));
    ASSERT_TRUE(later.CommitItem(one));
    ASSERT_TRUE(later.WriteManifest());
    CBackupItem& two = later.BeginItem("registry", "HKLM\\SOFTWARE\\ORV2");
    ASSERT_TRUE(later.CommitItem(two));
    CBackupReader merged;
    ASSERT_TRUE(merged.Open(folder, reason)) << reason;
    EXPECT_EQ("", Joined(merged.Check()));
    ASSERT_EQ(2u, merged.items.size());
    EXPECT_EQ("HKLM\\SOFTWARE\\ORV", merged.items[0].identity);
    EXPECT_EQ("HKLM\\SOFTWARE\\ORV2", merged.items[1].identity);
    EXPECT_EQ(-1, merged.items[1].result);
    EXPECT_NE(first, folder);
}

// A journal line the run did not finish writing is not read, and is no
// fault of the backup: its item's removal had not begun.
TEST_F(BackupStoreTest, ATornJournalLineIsNotRead)
{
    {
        CBackupStore store;
        RunThreeItems(store, false);
    }
    const std::string journal = folder + "\\journal.txt";
    const std::string whole = ReadFileBytes(journal);
    ASSERT_TRUE(WriteFileBytes(journal, whole + std::string(64, 'a') + " {\"t\":\"item\",\"number\":9,\"ki"));
    CBackupReader reader;
    std::string reason;
    ASSERT_TRUE(reader.Open(folder, reason)) << reason;
    EXPECT_TRUE(reader.tornJournal);
    EXPECT_EQ("", Joined(reader.Check()));
    EXPECT_EQ(3u, reader.items.size());
}

struct Damage {
    const char* name;
    // The file changed, below the backup folder ("" for none).
    const char* file;
    enum { FLIP_BYTE, CUT_LAST_BYTE, REMOVE_FILE, DROP_LINE } how;
    std::size_t at; // the byte flipped, counted from the end when the file is larger
    const char* problem; // what Check says, in part
};

class BackupDamageTest : public BackupStoreTest, public ::testing::WithParamInterface<Damage> {};

// Each change to a backup written by a stopped run (manifest and journal
// both in use) is found, and named.
TEST_P(BackupDamageTest, IsFoundAndNamed)
{
    const Damage& damage = GetParam();
    {
        CBackupStore store;
        std::string reason;
        ASSERT_TRUE(store.Create(folder, Facts(), reason)) << reason;
        CBackupItem& printer = store.BeginItem("printer", "ORV Printer");
        ASSERT_TRUE(store.AddData(printer, "tree.bin", treeBytes));
        ASSERT_TRUE(store.CommitItem(printer));
        ASSERT_TRUE(store.WriteManifest());
        CBackupItem& file = store.BeginItem("file", source);
        ASSERT_TRUE(store.AddFileCopy(file, "bytes", source));
        ASSERT_TRUE(store.CommitItem(file));
        store.RecordOutcome("file", source, RESULT_REMOVED, "", 0);
    }
    const std::string path = folder + "\\" + damage.file;
    std::string bytes = ReadFileBytes(path);
    ASSERT_FALSE(bytes.empty()) << path;
    switch (damage.how) {
    case Damage::FLIP_BYTE:
        bytes[bytes.size() > damage.at ? damage.at : bytes.size() - 1] ^= 0x01;
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        break;
    case Damage::CUT_LAST_BYTE:
        bytes.pop_back();
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        break;
    case Damage::REMOVE_FILE:
        ASSERT_TRUE(DeleteFileA(path.c_str()));
        break;
    case Damage::DROP_LINE: {
        const std::size_t end = bytes.find('\n');
        ASSERT_NE(std::string::npos, end);
        ASSERT_TRUE(WriteFileBytes(path, bytes.substr(end + 1)));
        break;
    }
    }
    CBackupReader reader;
    std::string reason;
    const bool opened = reader.Open(folder, reason);
    const std::vector<std::string> problems = opened ? reader.Check() : std::vector<std::string>{reason};
    EXPECT_TRUE(Mentions(problems, damage.problem)) << Joined(problems);
}

INSTANTIATE_TEST_SUITE_P(
    Backup, BackupDamageTest,
    ::testing::Values(
        Damage{"data_byte", "items\\2\\bytes", Damage::FLIP_BYTE, 30000, "items\\2\\bytes: SHA-256 differs"},
        Damage{"data_size", "items\\1\\tree.bin", Damage::CUT_LAST_BYTE, 0, "items\\1\\tree.bin: 6 bytes"},
        Damage{"data_missing", "items\\1\\tree.bin", Damage::REMOVE_FILE, 0, "items\\1\\tree.bin: missing"},
        // A byte of the manifest's frame, of its seal, the manifest gone.
        Damage{"manifest_frame", "manifest.json", Damage::FLIP_BYTE, 0, "manifest.json"},
        Damage{"manifest_seal", "manifest.json", Damage::FLIP_BYTE, 1000000, "manifest.json"},
        Damage{"manifest_missing", "manifest.json", Damage::REMOVE_FILE, 0, "manifest.json"},
        Damage{"journal_byte", "journal.txt", Damage::FLIP_BYTE, 100, "journal.txt line 1"},
        Damage{"journal_line_dropped", "journal.txt", Damage::DROP_LINE, 0, "journal.txt line 1"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Flipping a byte in the middle of the manifest is found too: the first
// byte of the text the seal covers, and one in an item's identity.
TEST_F(BackupStoreTest, AChangedManifestByteIsFound)
{
    CBackupStore store;
    RunThreeItems(store, true);
    const std::string path = folder + "\\manifest.json";
    const std::string whole = ReadFileBytes(path);
    const std::size_t identity = whole.find("ORV Printer");
    ASSERT_NE(std::string::npos, identity);
    for (std::size_t at : {identity, std::size_t(12), whole.size() / 2}) {
        std::string changed = whole;
        changed[at] = changed[at] == ' ' ? '\t' : static_cast<char>(changed[at] ^ 0x02);
        ASSERT_TRUE(WriteFileBytes(path, changed));
        CBackupReader reader;
        std::string reason;
        const bool opened = reader.Open(folder, reason);
        const std::vector<std::string> problems = opened ? reader.Check() : std::vector<std::string>{reason};
        EXPECT_TRUE(Mentions(problems, "manifest.json")) << "byte " << at << ": " << Joined(problems);
    }
    ASSERT_TRUE(WriteFileBytes(path, whole));
    CBackupReader reader;
    std::string reason;
    ASSERT_TRUE(reader.Open(folder, reason)) << reason;
    EXPECT_EQ("", Joined(reader.Check()));
}

// The folder lets only SYSTEM and Administrators write (and, where the file
// system keeps no list as given, as under Wine, the running account that it
// names as every file's owner); an entry that lets everyone write is found,
// on the folder and on a data file. Wine keeps only the Unix mode, so the
// case it can give is "everyone" (the other accounts' bits).
TEST_F(BackupStoreTest, OnlySystemAndAdministratorsMayWrite)
{
    CBackupStore store;
    RunThreeItems(store, true);
    for (const std::string& target : {folder, DataFile(1, "tree.bin")}) {
        PSECURITY_DESCRIPTOR security = nullptr;
        PACL dacl = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, GetNamedSecurityInfoA(target.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                       nullptr, nullptr, &dacl, nullptr, &security));
        char* sddl = nullptr;
        ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(security, SDDL_REVISION_1,
                                                                         DACL_SECURITY_INFORMATION, &sddl, nullptr));
        const std::string text = sddl;
        LocalFree(sddl);
        LocalFree(security);
        EXPECT_NE(std::string::npos, text.find(";;;SY)")) << text;
        EXPECT_EQ(std::string::npos, text.find(";;;BU)")) << text;
        EXPECT_EQ(std::string::npos, text.find("FA;;;WD)")) << text;
    }
    {
        CBackupReader reader;
        std::string reason;
        ASSERT_TRUE(reader.Open(folder, reason)) << reason;
        ASSERT_EQ("", Joined(reader.Check()));
    }

    for (const std::string& target : {DataFile(1, "tree.bin"), folder}) {
        PSECURITY_DESCRIPTOR open = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
            "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open, nullptr));
        PACL wide = nullptr;
        BOOL present = FALSE, defaulted = FALSE;
        GetSecurityDescriptorDacl(open, &present, &wide, &defaulted);
        ASSERT_EQ(ERROR_SUCCESS,
                  SetNamedSecurityInfoA(const_cast<char*>(target.c_str()), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, wide, nullptr));
        LocalFree(open);
        CBackupReader reader;
        std::string reason;
        ASSERT_TRUE(reader.Open(folder, reason)) << reason;
        const std::vector<std::string> problems = reader.Check();
        const std::string shown = target == folder ? folder : std::string("items\\1\\tree.bin");
        EXPECT_TRUE(Mentions(problems, shown + ": writable by S-1-1-0")) << target << ": " << Joined(problems);
    }
}

// A folder that is a link, or lies below one, is refused before anything is
// written; a link inside a backup is found by the reader.
TEST_F(BackupStoreTest, LinksAreRefusedAndFound)
{
    const std::string target = root + "\\elsewhere";
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
    const std::string link = root + "\\link";
    ASSERT_TRUE(world.MakeUnixLink(link, target));
    for (const std::string& refused : {link, link + "\\Backups\\run"}) {
        CBackupStore store;
        std::string reason;
        EXPECT_FALSE(store.Create(refused, Facts(), reason)) << refused;
        EXPECT_NE(std::string::npos, reason.find("link or a junction")) << reason;
    }
    WIN32_FIND_DATAA entry = {};
    HANDLE find = FindFirstFileA((target + "\\*").c_str(), &entry);
    int entries = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do
            ++entries;
        while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    EXPECT_EQ(2, entries) << "something was written through the link";

    CBackupStore store;
    RunThreeItems(store, true);
    ASSERT_TRUE(world.MakeUnixLink(folder + "\\items\\3", target));
    CBackupReader reader;
    std::string reason;
    ASSERT_TRUE(reader.Open(folder, reason)) << reason;
    EXPECT_TRUE(Mentions(reader.Check(), "items\\3: a link or a junction inside the backup"))
        << Joined(reader.Check());
}

TEST_F(BackupStoreTest, AFolderInUseAndBadNamesAreRefused)
{
    CreateDirectoryA((root + "\\Backups").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(folder + "\\other.txt", "another backup's"));
    CBackupStore used;
    std::string reason;
    EXPECT_FALSE(used.Create(folder, Facts(), reason));
    EXPECT_NE(std::string::npos, reason.find("not empty")) << reason;
    DeleteFileA((folder + "\\other.txt").c_str());

    CBackupStore store;
    ASSERT_TRUE(store.Create(folder, Facts(), reason)) << reason;
    CBackupItem& item = store.BeginItem("file", source);
    for (const char* name : {"..", "..\\escape", "a/b", "C:x", "", "x."})
        EXPECT_FALSE(store.AddData(item, name, "x")) << name;
    EXPECT_TRUE(store.AddData(item, "good.bin", "x"));
    // An item abandoned leaves no data file and no manifest entry.
    store.AbandonItem(item);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(DataFile(item.number, "good.bin").c_str()));
    ASSERT_TRUE(store.Complete());
    CBackupReader reader;
    ASSERT_TRUE(reader.Open(folder, reason)) << reason;
    EXPECT_TRUE(reader.items.empty());
    EXPECT_EQ(0u, store.Items());
}

} // namespace
