#include "BackupFixture.h"

#include "TestWorld.h"
#include "removal/backup/BackupRun.h"
#include "removal/backup/Sha256.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>

namespace backuptest {

const char* const kFiles[3] = {"ORVBAK01.DLL", "ORVBAK02.INI", "ORVBAK03.DAT"};

namespace {

// The script the installation leaves in the driver directory.
const char kScript[] =
    "[UnPrinterDrivers]\r\n"
    "ORVANTA Pixora 990,P990,1\r\n"
    "[P990.Files]\r\n"
    "ORVBAK01.DLL\r\n"
    "ORVBAK02.INI=1\r\n"
    "ORVBAK03.DAT\r\n"
    "[P990.RegistryKeys]\r\n"
    "HKLM,\"SOFTWARE\\ORVANTA\\Backup990\",\"\",1\r\n";

} // namespace

std::string ReadBytes(const std::string& path)
{
    return testworld::FileText(path);
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool ResealManifest(const std::string& folder, const std::function<void(Json&)>& change)
{
    const std::string path = folder + "\\manifest.json";
    const std::string text = ReadBytes(path);
    const Json whole = Json::parse(text, nullptr, false);
    if (!whole.is_object() || !whole.contains("manifest"))
        return false;
    Json manifest = whole["manifest"];
    change(manifest);
    const std::string sealed = manifest.dump(1);
    return WriteBytes(path, "{\"manifest\":" + sealed + ",\"sha256\":\"" + Sha256Hex(sealed) + "\"}\n");
}

void BackupFixture::SetUp()
{
    RunnerFixture::SetUp();
    backupsBefore = testworld::FoldersIn(testworld::DefaultBackupsFolder());
}

void BackupFixture::TearDown()
{
    // The backups the runs made (the test's prefix goes with the entry, but
    // a test that runs after this one counts the folders).
    const std::vector<std::string> now = testworld::FoldersIn(testworld::DefaultBackupsFolder());
    for (const std::string& name : now)
        if (!std::binary_search(backupsBefore.begin(), backupsBefore.end(), name))
            testworld::DeleteFolderTree(testworld::DefaultBackupsFolder() + "\\" + name);
    for (int i = 0; i < reports; ++i)
        DeleteFileA(ReportPath(i).c_str());
    // The world first: it takes out the links it made in the test's folders.
    RunnerFixture::TearDown();
    for (auto it = testFolders.rbegin(); it != testFolders.rend(); ++it)
        testworld::DeleteFolderTree(*it);
}

std::string BackupFixture::ReportPath(int n) const
{
    return kReportDir + std::string("report") + std::to_string(n) + ".json";
}

std::string BackupFixture::TestFolder(const std::string& name)
{
    const std::string folder = "C:\\" + name;
    testworld::DeleteFolderTree(folder);
    testFolders.push_back(folder);
    return folder;
}

void BackupFixture::InstallMaker()
{
    ASSERT_TRUE(copy.Place(kProgramDir, {"drvuninstc.exe"}, &world)) << copy.Error();
    ASSERT_TRUE(world.MakeDirectory(kReportDir)) << Error();
    static int installation = 0;
    ++installation;
    testworld::DriverSpec maker;
    maker.name = kDriver;
    maker.driverFile = "ORVDRVB" + std::to_string(installation) + ".DLL";
    maker.configFile = "ORVCFGB" + std::to_string(installation) + ".DLL";
    maker.dataFile = "ORV990.PPD";
    ASSERT_TRUE(world.InstallMakerBesideOther(maker, kPrinter, kOtherPrinter, "7", kScript)) << Error();
    ASSERT_TRUE(world.PutFile(sys + kFiles[0], std::string(kLargeBytes, 'L'))) << Error();
    for (int i = 1; i < 3; ++i)
        ASSERT_TRUE(world.PutFile(sys + kFiles[i], "backup test file\r\n")) << Error();
    ASSERT_TRUE(world.SetRegistryString(HKEY_LOCAL_MACHINE, kKey, "Model", "990")) << Error();
}

drive::RunnerRun BackupFixture::Runner(const std::string& arguments, const std::vector<std::string>& environment,
                                       bool seamCopy)
{
    const std::string folder = seamCopy ? drive::BinFolder() + "runnerseam\\" : std::string(kProgramDir);
    const drive::RunnerRun run = drive::RunRunner(folder, ReportPath(reports++), arguments, environment, kTimeout);
    EXPECT_EQ("", run.failure);
    return run;
}

std::string BackupFixture::MakeBackup(const std::string& name)
{
    const std::string folder = TestFolder("drvuninst-backups\\" + name);
    CreateDirectoryA("C:\\drvuninst-backups", nullptr);
    testFolders.push_back("C:\\drvuninst-backups");
    savedFile = sys + "ORVBAKSV.DLL";
    EXPECT_TRUE(world.ExpectFile(savedFile)) << Error();
    const std::string source = folder + ".source";
    WriteBytes(source, std::string("MZ saved bytes of the maker's library\r\n") + std::string(5000, '\x7f'));
    CBackupStore store;
    std::string reason;
    COSVersion platform;
    EXPECT_TRUE(store.Create(folder, CurrentBackupFacts(platform, "test-" + name, Json::object()), reason)) << reason;
    CBackupItem& file = store.BeginItem("file", savedFile);
    EXPECT_TRUE(store.AddFileCopy(file, "bytes", source));
    EXPECT_TRUE(store.CommitItem(file));
    store.RecordOutcome("file", savedFile, RESULT_REMOVED, "", 0);
    CBackupItem& key = store.BeginItem("registry", std::string("HKLM\\") + kKey);
    EXPECT_TRUE(store.AddData(key, "tree.bin", std::string("\x01tree of the key\x00\x02", 18)));
    EXPECT_TRUE(store.CommitItem(key));
    store.RecordOutcome("registry", std::string("HKLM\\") + kKey, RESULT_REMOVED, "", 0);
    store.RecordOutcome("service", "Spooler", RESULT_REFUSED, "a service Windows owns", 0);
    EXPECT_TRUE(store.Complete());
    DeleteFileA(source.c_str());
    return folder;
}

} // namespace backuptest
