// What the file, shortcut and hook tests share: a removal context over a
// plan the test fills, the test world, platform records for every kind, and
// small facts about files and the pending renames.
#pragma once

#include "removal/RemovalContext.h"

#include "TestWorld.h"
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace filestest {

// A version record that classifies as the platform kind (Vista: 6.1).
COSVersion PlatformOf(int kind);

bool FileThere(const std::string& path);
bool FolderThere(const std::string& path);
std::string ReadText(const std::string& path);
bool IsReadOnly(const std::string& path);

// The entries of PendingFileRenameOperations (source, target, source, ...).
std::vector<std::string> PendingRenames();
// Puts the value back as it was (or deletes it when there was none).
void SetPendingRenames(const std::vector<std::string>& entries, bool present);
bool PendingRenamesPresent();
// Whether a deletion of path (no target) is pending.
bool DeletionPending(const std::string& path);

// The outcome recorded for an item (exact text), or nullptr.
const CItemOutcome* OutcomeFor(const CRemovalContext& context, const char* kind, const std::string& item);
std::string Describe(const CRemovalContext& context, const char* kind = nullptr);

class RemovalFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh context over data, with the directory lists of this machine.
    void NewContext();
    // The platform facts the executors see (the directory lists stay).
    void UsePlatform(int kind) { context->platform = PlatformOf(kind); }
    std::string Error() const { return world.Errors().empty() ? "" : world.Errors().front(); }

    testworld::TestWorld world{"files"};
    CUninstallData data;
    std::unique_ptr<CRemovalContext> context;
    std::vector<std::string> savedRenames;
    bool renamesPresent = false;
};

} // namespace filestest
