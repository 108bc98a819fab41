// What the backup's end-to-end tests share: the maker's installation that a
// removal takes (a printer on the maker's driver beside another maker's,
// files in the system folder, a key), the runner run from a folder of its
// own with its report in a file, the backup folders a run leaves, and
// backup folders of this machine made by the store itself (to be damaged).
#pragma once

#include "RunnerSupport.h"

#include "ProgramRun.h"
#include "removal/backup/Backup.h"

#include <nlohmann/json.hpp>
#include <windows.h>

#include <string>
#include <vector>

namespace backuptest {

using Json = nlohmann::json;

constexpr DWORD kTimeout = 120000;
constexpr char kProgramDir[] = "C:\\drvuninst-backup\\";
constexpr char kReportDir[] = "C:\\drvuninst-backup-reports\\";
constexpr char kDriver[] = "ORVANTA Pixora 990";
constexpr char kPrinter[] = "ORVANTA Pixora 990 Backup";
constexpr char kOtherPrinter[] = "Quellon LaserBase 7";
constexpr char kKey[] = "SOFTWARE\\ORVANTA\\Backup990";
// The maker's files in the system folder; the first is large (kLargeBytes).
extern const char* const kFiles[3];
constexpr unsigned long long kLargeBytes = 3u * 1024 * 1024;

std::string ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::string& bytes);

// The manifest rewritten through a change and sealed again, as a program
// that knows the format would write it (the seal guards against damage,
// the access list against others).
bool ResealManifest(const std::string& folder, const std::function<void(Json&)>& change);

class BackupFixture : public runnertest::RunnerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The programs in their folder, and the maker's installation.
    void InstallMaker();
    std::string ReportPath(int n) const;
    // The runner (the build's, or the test copy's from bin\runnerseam\ with
    // the seam's environment) with its report in a file of its own.
    drive::RunnerRun Runner(const std::string& arguments, const std::vector<std::string>& environment = {},
                            bool seamCopy = false);
    // A folder of the test below the prefix's C:\ that TearDown deletes.
    std::string TestFolder(const std::string& name);
    // A backup of this machine made by the store: one "file" item of the
    // world's path with its bytes, one registry item with a tree, an outcome
    // of an item never saved; complete.
    std::string MakeBackup(const std::string& name);

    drive::ProgramCopy copy;
    int reports = 0;
    std::vector<std::string> backupsBefore;
    std::vector<std::string> testFolders;
    std::string savedFile; // the path MakeBackup's file item names
};

} // namespace backuptest
