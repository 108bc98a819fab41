// The protection signals Wine cannot give, through the seam of
// removal/SystemOwned.h: Wine's SfcIsFileProtected calls no file protected and
// no file or key of Wine has TrustedInstaller as its owner. With the seam
// answering for chosen items, a protected file is neither deleted nor
// scheduled for the next start (in use or not), a file owned by
// TrustedInstaller neither, and a key owned by TrustedInstaller is never
// taken over; each signal is asked only on the platforms that have it.
#include "removal/DeferredDeletion.h"
#include "removal/FileRemoval.h"
#include "removal/RegistryRemoval.h"
#include "removal/RemovalContext.h"
#include "removal/SystemOwned.h"

#include "FilesTestSupport.h"

#include <cstring>

using namespace filestest;

namespace {

bool EndsWithNoCase(const char* text, const char* end)
{
    const std::size_t a = std::strlen(text), b = std::strlen(end);
    return a >= b && lstrcmpiA(text + a - b, end) == 0;
}

bool ProtectedBySeam(const char* path)
{
    return EndsWithNoCase(path, "\\ORVSFC.DLL");
}

bool InstallerFileBySeam(const char* path)
{
    return EndsWithNoCase(path, "\\ORVTI.DLL");
}

constexpr char kInstallerKey[] = "SOFTWARE\\ORVANTA\\ORVSYS\\OwnedByInstaller";

bool InstallerKeyBySeam(HKEY root, const char* subKey)
{
    return root == HKEY_LOCAL_MACHINE && lstrcmpiA(subKey, kInstallerKey) == 0;
}

class ProtectionSeamTest : public RemovalFixture {
protected:
    void SetUp() override
    {
        RemovalFixture::SetUp();
        signals.fileProtected = ProtectedBySeam;
        signals.fileOwnedByInstaller = InstallerFileBySeam;
        signals.keyOwnedByInstaller = InstallerKeyBySeam;
        SetProtectionSignalsForTest(&signals);
        for (const char* name : {"ORVSFC.DLL", "ORVTI.DLL", "ORVOWN.DLL"})
            ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", folder + name)) << Error();
    }
    void TearDown() override
    {
        SetProtectionSignalsForTest(nullptr);
        RemovalFixture::TearDown();
    }

    CProtectionSignals signals;
    const std::string folder = "C:\\ORVSYSSEAM\\";
};

TEST_F(ProtectionSeamTest, WinesOwnAnswersCallTheMakersFilesUnprotected)
{
    SetProtectionSignalsForTest(nullptr);
    for (const char* name : {"ORVSFC.DLL", "ORVTI.DLL"})
        EXPECT_EQ(SystemOwnedFileRule(context->platform, (folder + name).c_str()), "") << name;
}

struct SignalCase {
    const char* file;
    int kind;
    const char* rule; // nullptr: the file goes
};

TEST_F(ProtectionSeamTest, ProtectedAndInstallerOwnedFilesStayOnThePlatformsThatHaveTheSignal)
{
    const SignalCase cases[] = {
        {"ORVSFC.DLL", OS_VISTA, "Windows' own file: protected by the system"},
        {"ORVSFC.DLL", OS_WINXP, "Windows' own file: protected by the system"},
        {"ORVSFC.DLL", OS_WIN2000, "Windows' own file: protected by the system"},
        {"ORVSFC.DLL", OS_NT4, nullptr}, // no file protection before 2000
        {"ORVSFC.DLL", OS_WIN98, nullptr},
        {"ORVTI.DLL", OS_VISTA, "Windows' own file: owned by TrustedInstaller"},
        {"ORVTI.DLL", OS_WINXP, nullptr}, // no TrustedInstaller before Vista
        {"ORVOWN.DLL", OS_VISTA, nullptr},
    };
    for (const SignalCase& c : cases) {
        UsePlatform(c.kind);
        EXPECT_EQ(SystemOwnedFileRule(context->platform, (folder + c.file).c_str()), c.rule ? c.rule : "")
            << c.file << " kind " << c.kind;
    }
}

TEST_F(ProtectionSeamTest, AProtectedFileInUseIsNeverScheduledForTheNextStart)
{
    UsePlatform(OS_VISTA);
    ASSERT_TRUE(world.LockFile(folder + "ORVSFC.DLL")) << Error();
    ASSERT_TRUE(world.LockFile(folder + "ORVTI.DLL")) << Error();
    ASSERT_TRUE(world.LockFile(folder + "ORVOWN.DLL")) << Error();

    EXPECT_EQ(DeleteOrDefer(*context, (folder + "ORVSFC.DLL").c_str()), DELETE_FAILED);
    EXPECT_EQ(DeleteOrDefer(*context, (folder + "ORVTI.DLL").c_str()), DELETE_FAILED);
    EXPECT_EQ(DeleteOrDefer(*context, (folder + "ORVOWN.DLL").c_str()), DELETE_DEFERRED);

    EXPECT_FALSE(DeletionPending(folder + "ORVSFC.DLL"));
    EXPECT_FALSE(DeletionPending(folder + "ORVTI.DLL"));
    EXPECT_TRUE(DeletionPending(folder + "ORVOWN.DLL")) << "the maker's file in use is scheduled as before";
    const CItemOutcome* sfc = OutcomeFor(*context, "file", folder + "ORVSFC.DLL");
    ASSERT_NE(sfc, nullptr);
    EXPECT_EQ(sfc->result, RESULT_REFUSED);
    EXPECT_EQ(sfc->detail, "Windows' own file: protected by the system");
    const CItemOutcome* ti = OutcomeFor(*context, "file", folder + "ORVTI.DLL");
    ASSERT_NE(ti, nullptr);
    EXPECT_EQ(ti->result, RESULT_REFUSED);
    EXPECT_EQ(ti->detail, "Windows' own file: owned by TrustedInstaller");
}

TEST_F(ProtectionSeamTest, TheFilesStepLeavesProtectedFilesInEveryFolder)
{
    UsePlatform(OS_VISTA);
    const std::string system = testworld::TestWorld::PlacePath(testworld::Place::SystemDir);
    const std::string drivers3 = testworld::TestWorld::DriverDirectory() + "3\\";
    ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", system + "ORVSFC.DLL")) << Error();
    ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", drivers3 + "ORVSFC.DLL")) << Error();
    ASSERT_TRUE(world.CopyFileTo("ORVDRV02.DLL", drivers3 + "ORVOWN.DLL")) << Error();
    ASSERT_TRUE(world.LockFile(drivers3 + "ORVSFC.DLL")) << Error();
    data.plan.Files = {"ORVSFC.DLL", "ORVOWN.DLL"};

    RemoveFiles(*context);

    EXPECT_TRUE(FileThere(system + "ORVSFC.DLL"));
    EXPECT_TRUE(FileThere(drivers3 + "ORVSFC.DLL"));
    EXPECT_FALSE(DeletionPending(drivers3 + "ORVSFC.DLL"));
    EXPECT_FALSE(FileThere(drivers3 + "ORVOWN.DLL"));
    EXPECT_EQ(data.restartNeeded, 0) << Describe(*context, "file");
}

TEST_F(ProtectionSeamTest, AKeyOwnedByTrustedInstallerIsNeverTakenOver)
{
    UsePlatform(OS_VISTA);
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, kInstallerKey)) << Error();
    ASSERT_TRUE(world.CreateRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\ORVSYS\\Maker")) << Error();
    ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE, kInstallerKey)) << Error();
    ASSERT_TRUE(world.LockRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\ORVSYS\\Maker")) << Error();
    const std::string lockedList = testworld::TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, kInstallerKey);

    EXPECT_EQ(TakeOverRule(context->platform, HKEY_LOCAL_MACHINE, kInstallerKey),
              "Windows' own key: owned by TrustedInstaller");
    CSavedKeySecurity saved;
    EXPECT_EQ(OpenKeyForDeletion(HKEY_LOCAL_MACHINE, kInstallerKey, &saved), 0);
    EXPECT_EQ(testworld::TestWorld::RegistryKeyDacl(HKEY_LOCAL_MACHINE, kInstallerKey), lockedList)
        << "the key's access list was replaced";
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kInstallerKey, 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    if (key)
        RegCloseKey(key);

    // The maker's key with the same access list is taken over as before.
    CSavedKeySecurity makerSaved;
    EXPECT_EQ(OpenKeyForDeletion(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVANTA\\ORVSYS\\Maker", &makerSaved), 1);
    EXPECT_TRUE(makerSaved.Restore());
    // Before Vista there is no TrustedInstaller to ask about.
    UsePlatform(OS_WINXP);
    EXPECT_EQ(TakeOverRule(context->platform, HKEY_LOCAL_MACHINE, kInstallerKey), "");
}

} // namespace
