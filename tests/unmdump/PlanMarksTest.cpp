// "unmdump plan" marks what the removal will refuse: every plan item that
// Windows owns, by the removal's own checks on this machine (Wine's own
// libraries by their version resource, the spooler and svchost services,
// the monitor and processor libraries, the key tables), with its rule; the
// maker's items beside them are not marked.
#include "TestWorld.h"
#include "UnmdumpRun.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>

using json = nlohmann::json;

namespace {

const char kScript[] =
    "[UnPrinterDrivers]\r\n"
    "ORVANTA Pixora 880N,P880,1\r\n"
    "[P880.Files]\r\n"
    "ORV880N.PPD\r\n"
    "kernel32.dll\r\n"
    "imm32.dll\r\n"          // not in the name table: its copy in the system directory answers
    "[P880.Services]\r\n"
    "OrvStatus\r\n"
    "Spooler\r\n"
    "BITS\r\n"
    "[P880.Monitors]\r\n"
    "ORVANTA Port\r\n"
    "Local Port\r\n"
    "[P880.PrintProcessors]\r\n"
    "wineps\r\n"
    "[P880.Shortcuts]\r\n"
    "ORVANTA Pixora\r\n"
    "Accessories\r\n"
    "[P880.DeleteIni]\r\n"
    "user32.dll,Sect,Key\r\n"
    "ORVANTA.INI,Sect,Key\r\n"
    "[P880.RegistryKeys]\r\n"
    "HKLM,\"SOFTWARE\\Microsoft\",\"\",1\r\n"
    "HKLM,\"SYSTEM\\CurrentControlSet\\Services\\BITS\",\"\",1\r\n"
    "HKLM,\"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\",\"Shell\",0\r\n"
    "HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ORVANTA\",\"\",1\r\n";

const char kPrinters[] =
    "[{\"printerName\": \"ORVANTA Pixora 880N\", \"driverName\": \"ORVANTA Pixora 880N\", \"hasDriverTag\": 1}]";

TEST(PlanMarksTest, ThePlanMarksEveryItemTheRemovalWillRefuseWithItsRule)
{
    TempFolder folder;
    const std::string script = folder.Write("marks.unm", kScript);
    const std::string printers = folder.Write("printers.json", kPrinters);
    const RunResult r = RunUnmdump(folder, "plan --printers \"" + printers + "\" \"" + script + "\"");
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    json out;
    ASSERT_NO_THROW(out = json::parse(r.out)) << r.out;
    ASSERT_TRUE(out.contains("refused")) << r.out;
    // The plan itself is unchanged: the marks come beside it.
    EXPECT_EQ(out["plan"]["Services"].size(), 3u);

    std::map<std::string, std::string> rules; // "list|item" -> rule
    for (const json& mark : out["refused"])
        rules[mark["list"].get<std::string>() + "|" + mark["item"].get<std::string>()] = mark["rule"].get<std::string>();
    const std::pair<const char*, const char*> expected[] = {
        {"Files|kernel32.dll", "file Windows ships"},
        {"Files|imm32.dll", "Windows' own file: its version resource names Microsoft"},
        {"Services|Spooler", "the spooler or a service it depends on"},
        {"Services|BITS", "hosted in svchost"},
        {"Monitors|Local Port", "monitor Windows ships"},
        {"PrintProcessors|wineps", "library wineps.drv is Windows' own"},
        {"Shortcuts|Accessories", "program group Windows creates"},
        {"DeleteIni|user32.dll,Sect,Key", "not a text INI file"},
        {"RegistryKeys|HKLM,\"SOFTWARE\\Microsoft\",\"\",1", "Windows' own key"},
        {"RegistryKeys|HKLM,\"SYSTEM\\CurrentControlSet\\Services\\BITS\",\"\",1", "key of a service Windows owns"},
        {"RegistryKeys|HKLM,\"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\",\"Shell\",0",
         "start-up value Windows reads"},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(rules.count(e.first)) << e.first << "\n" << out["refused"].dump(2);
        EXPECT_EQ(rules[e.first].find(e.second), 0u) << e.first << ": " << rules[e.first];
    }
    EXPECT_EQ(rules.size(), sizeof expected / sizeof expected[0]) << out["refused"].dump(2);
}

// A processor that a printer which stays uses is marked with the rule the
// processors step records; one only the picked printer uses is not.
TEST(PlanMarksTest, AProcessorThatAPrinterWhichStaysUsesIsMarked)
{
    testworld::TestWorld world("plan-marks");
    const char* const maker = "ORVANTA Marks 770";
    const char* const other = "Quellon Marks 4";
    testworld::DriverSpec makerDriver;
    makerDriver.name = maker;
    makerDriver.driverFile = "ORVMKD1.DLL";
    makerDriver.configFile = "ORVMKC1.DLL";
    ASSERT_TRUE(world.InstallDriver(makerDriver) && world.InstallDriver(testworld::OtherMakersDriver(other, "4")));
    ASSERT_TRUE(world.InstallPrinter(testworld::PrinterOn(maker, maker, true)) &&
                world.InstallPrinter(testworld::PrinterOn(other, other)));
    ASSERT_TRUE(world.InstallPrintProcessor("ORVMPROC", "ORVMPRC1.DLL") &&
                world.InstallPrintProcessor("ORVMPICK", "ORVMPRC2.DLL"));
    ASSERT_TRUE(world.SetPrinterProcessor(other, "ORVMPROC", "NT EMF 1.008") &&
                world.SetPrinterProcessor(maker, "ORVMPICK", "NT EMF 1.008"));

    TempFolder folder;
    const std::string script = folder.Write(
        "procs.unm", "[UnPrinterDrivers]\r\nORVANTA Marks 770,PM,1\r\n[PM.PrintProcessors]\r\nORVMPROC\r\nORVMPICK\r\n");
    // The maker's printer picked; the other maker's printer is not in the list.
    const std::string printers = folder.Write(
        "printers.json", "[{\"printerName\": \"ORVANTA Marks 770\", \"driverName\": \"ORVANTA Marks 770\", "
                         "\"hasDriverTag\": 1}]");
    const RunResult r = RunUnmdump(folder, "plan --printers \"" + printers + "\" \"" + script + "\"");
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    json out;
    ASSERT_NO_THROW(out = json::parse(r.out)) << r.out;
    std::map<std::string, std::string> rules;
    for (const json& mark : out["refused"])
        rules[mark["list"].get<std::string>() + "|" + mark["item"].get<std::string>()] = mark["rule"].get<std::string>();
    EXPECT_EQ(rules["PrintProcessors|ORVMPROC"], "used by a printer that stays: Quellon Marks 4")
        << out["refused"].dump(2);
    EXPECT_EQ(rules.count("PrintProcessors|ORVMPICK"), 0u) << out["refused"].dump(2);
    EXPECT_TRUE(world.Remove());
}

// A printer's value and its WIN.INI lines are judged by the printers the
// plan picks, as the removal judges them once its printer step has run: a
// printer the plan does not pick stays, and so do its value, its lines and
// the Windows lines beside them; the picked printer's go.
TEST(PlanMarksTest, PrinterValuesAndWinIniLinesAreMarkedByThePrintersThatStay)
{
    TempFolder folder;
    const std::string script = folder.Write(
        "values.unm",
        "[UnPrinterDrivers]\r\nORVANTA Marks 880,PV,1\r\n"
        "[PV.RegistryKeys]\r\n"
        "HKCU,\"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices\",\"Quellon Marks 9\",0\r\n"
        "HKCU,\"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices\",\"ORVANTA Marks 880\",0\r\n"
        "[PV.DeleteIni]\r\n"
        "win.ini,devices,Quellon Marks 9\r\n"
        "WIN.INI. , PrinterPorts , Quellon Marks 9\r\n"
        "win.ini,devices,ORVANTA Marks 880\r\n"
        "win.ini,windows,Programs\r\n"
        "ORVANTA.INI,Sect,Key\r\n");
    // Only the maker's printer is in the list, picked; the other stays.
    const std::string printers = folder.Write(
        "printers.json", "[{\"printerName\": \"ORVANTA Marks 880\", \"driverName\": \"ORVANTA Marks 880\", "
                         "\"hasDriverTag\": 1}]");
    const RunResult r = RunUnmdump(folder, "plan --printers \"" + printers + "\" \"" + script + "\"");
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    json out;
    ASSERT_NO_THROW(out = json::parse(r.out)) << r.out;
    std::map<std::string, std::string> rules;
    for (const json& mark : out["refused"])
        rules[mark["list"].get<std::string>() + "|" + mark["item"].get<std::string>()] = mark["rule"].get<std::string>();
    const std::pair<const char*, const char*> expected[] = {
        {"RegistryKeys|HKCU,\"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices\",\"Quellon Marks 9\",0",
         "value of a printer that stays"},
        {"DeleteIni|win.ini,devices,Quellon Marks 9", "value of a printer that stays"},
        {"DeleteIni|WIN.INI. , PrinterPorts , Quellon Marks 9", "value of a printer that stays"},
        {"DeleteIni|win.ini,windows,Programs", "line of an INI section Windows owns"},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(rules.count(e.first)) << e.first << "\n" << out["refused"].dump(2);
        EXPECT_EQ(rules[e.first].find(e.second), 0u) << e.first << ": " << rules[e.first];
    }
    EXPECT_EQ(rules.size(), sizeof expected / sizeof expected[0]) << out["refused"].dump(2);
}

} // namespace
