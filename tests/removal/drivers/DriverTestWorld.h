// What the driver tests ask Wine's spooler, registry, service manager and file
// system, and the fixture that puts the test world in and takes it out.
#pragma once

#include "DriverRun.h"
#include "TestWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drivertest {

bool DriverInstalled(const std::string& environment, const std::string& name);
bool ProcessorInstalled(const std::string& environment, const std::string& name);
bool MonitorInstalled(const std::string& name);
bool ServiceExists(const std::string& name);
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
bool MachineKeyExists(const std::string& subKey);
// The printer's print processor and data type ("" when it cannot be read).
std::string PrinterProcessor(const std::string& printer);
std::string PrinterDataType(const std::string& printer);
// Deletes a printer as the printer step does before the drivers go.
bool DeletePrinterNamed(const std::string& printer);
std::string WindowsDirectory(); // with trailing backslash

// The outcome result of an item, -1 when none was recorded.
int ResultOf(const DriverResult& result, const char* kind, const std::string& item);

// A driver of the world: stand-in files under the environment's directory.
testworld::DriverSpec Driver(const std::string& name, const std::string& environment = "");
testworld::PrinterSpec Printer(const std::string& name, const std::string& driver);

class DriverWorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    testworld::TestWorld world{"drivertests"};
};

} // namespace drivertest
