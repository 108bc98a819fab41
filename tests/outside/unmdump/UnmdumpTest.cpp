// unmdump.exe run as the real program: its JSON on standard output, its exit
// codes, and its one-line errors on standard error.
#include "TempFolder.h"
#include "TestWorld.h"
#include "UnmdumpRun.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

// Parsed keeping the order of the keys, which the output promises.
using json = nlohmann::ordered_json;

namespace {

const json* FindProfile(const json& profiles, const std::string& name)
{
    for (const json& p : profiles)
        if (p["name"] == name)
            return &p;
    return nullptr;
}

bool IsOneLine(const std::string& text)
{
    const std::size_t end = text.find_first_of("\r\n");
    return !text.empty() && (end == std::string::npos || text.find_first_not_of("\r\n", end) == std::string::npos);
}

const char* const kListNames[] = {"DeleteIni", "DeleteLoadRun", "UnSelfRegister", "PrintProcessors", "Monitors",
                                  "Services",  "Hooks",         "Files",          "Drivers",         "Shortcuts",
                                  "OEMPaths",  "RegistryKeys",  "Directorys"};

class UnmdumpTest : public ::testing::Test {
protected:
    // The desktop process must not inherit a test's standard error.
    static void SetUpTestSuite() { StartDesktopDetached(); }

    void SetUp() override
    {
        maker = folder.Write("RDSCRIPT.unm",
                             "[UnPrinterMfgs]\r\n"
                             "Orvanta,OM,1\r\n"
                             "[UnPrinterDrivers]\r\n" +
                                 Ansi(L"Orvanta LP-100 日本語") +
                                 ",LP1,1\r\n"
                                 "Veilor,VL,1\r\n"
                                 "[Unz_CatchAll]\r\n"
                                 "Orvanta Common,CA,1\r\n"
                                 "[Unx_Ignore]\r\n"
                                 "Orvanta Fax,IG,1\r\n"
                                 "[OM.Files]\r\nom.dll\r\n"
                                 "[LP1.Files]\r\nlp100.dll\r\n" +
                                 Ansi(L"ソフト表示.exe") +
                                 "\r\n"
                                 "[LP1.RegistryKeys]\r\nHKLM,\"SOFTWARE\\ORVANTA\\LP100\",\"\",1\r\n"
                                 "[VL.Files]\r\nVEILOR32.EXE\r\n"
                                 "[CA.Files]\r\ncatchall.dll\r\n"
                                 "[IG.Files]\r\nfax.dll\r\n");
        second = folder.Write("second.unm", "[UnPrinterDrivers]\r\nOrvanta LP-200,LP2,1\r\n"
                                            "[LP2.Monitors]\r\nOrvanta Port\r\n");
        empty = folder.Write("empty.unm", "[Strings]\r\nFont=x\r\n");
    }

    std::string WritePrinters(const json& printers)
    {
        static int n = 0;
        return folder.Write("printers" + std::to_string(++n) + ".json", printers.dump());
    }

    TempFolder folder;
    std::string maker, second, empty;
};

} // namespace

TEST_F(UnmdumpTest, HelpDescribesCommandsAndExitCodes)
{
    const RunResult r = RunUnmdump(folder, "--help");
    EXPECT_EQ(r.exitCode, 0u);
    for (const char* text : {"unmdump profiles", "unmdump plan", "--printers FILE", "/UNVEILOR", "Exit codes",
                             "catch-all", "RDSCRIPT.unm", "isListed"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    EXPECT_TRUE(r.err.empty());
}

TEST_F(UnmdumpTest, UsageErrorsExitTwoWithOneLine)
{
    const char* cases[] = {
        "",
        "bogus",
        "--frobnicate profiles",
        "profiles /UNVEILOR",
        "profiles --printers x.json",
        "plan --printers",
        "plan /NOSUCH",
        "plan --printers x.json --printers y.json",
        "plan --printers x.json /MFG:Orvanta",
    };
    for (const char* args : cases) {
        const RunResult r = RunUnmdump(folder, args);
        EXPECT_EQ(r.exitCode, 2u) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        EXPECT_EQ(r.err.rfind("unmdump: ", 0), 0u) << args << ": " << r.err;
        EXPECT_TRUE(IsOneLine(r.err)) << args << ": " << r.err;
    }
}

TEST_F(UnmdumpTest, ProfilesInRegistryOrderWithUtf8Texts)
{
    const std::string missing = folder.Path() + "missing.unm";
    // The same script twice (in other letter case) loads once; paths sort.
    std::string lowerCase = maker;
    for (char& c : lowerCase)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const RunResult r = RunUnmdump(folder, "profiles " + Quoted(second) + " " + Quoted(maker) + " " + Quoted(missing) +
                                        " " + Quoted(empty) + " " + Quoted(lowerCase));
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    const json out = json::parse(r.out);

    const json& scripts = out["scripts"];
    ASSERT_EQ(scripts.size(), 4u) << r.out;
    EXPECT_EQ(scripts[0]["path"], empty);
    EXPECT_EQ(scripts[0]["loaded"], false);
    EXPECT_EQ(scripts[1]["path"], missing);
    EXPECT_EQ(scripts[1]["loaded"], false);
    EXPECT_TRUE(scripts[2]["path"] == maker || scripts[2]["path"] == lowerCase);
    EXPECT_EQ(scripts[2]["loaded"], true);
    EXPECT_EQ(scripts[3]["path"], second);
    EXPECT_EQ(scripts[3]["loaded"], true);

    std::string names;
    for (const json& p : out["profiles"])
        names += p["name"].get<std::string>() + "/" + p["kind"].get<std::string>() + ";";
    EXPECT_EQ(names, "Orvanta/manufacturer;Orvanta Common/catch-all;Orvanta Fax/ignore;"
                     "Orvanta LP-100 日本語/driver;Orvanta LP-200/driver;Veilor/driver;");

    const json* lp100 = FindProfile(out["profiles"], "Orvanta LP-100 日本語");
    ASSERT_NE(lp100, nullptr);
    EXPECT_EQ((*lp100)["prefix"], "LP1");
    EXPECT_EQ((*lp100)["Files"], json({"lp100.dll", "ソフト表示.exe"}));
    EXPECT_EQ((*lp100)["Drivers"], json({"Orvanta LP-100 日本語"}));
    EXPECT_EQ((*lp100)["RegistryKeys"], json({"HKLM,\"SOFTWARE\\ORVANTA\\LP100\",\"\",1"}));
    // Every list is there, in the record's order, after the four fields.
    std::string keys;
    for (auto it = lp100->begin(); it != lp100->end(); ++it)
        keys += it.key() + ",";
    std::string expected = "name,kind,prefix,scriptPath,";
    for (const char* list : kListNames)
        expected += std::string(list) + ",";
    EXPECT_EQ(keys, expected);
}

TEST_F(UnmdumpTest, NoScriptLoadedExitsOne)
{
    const RunResult r = RunUnmdump(folder, "profiles " + Quoted(empty) + " " + Quoted(folder.Path() + "none.unm"));
    EXPECT_EQ(r.exitCode, 1u);
    const json out = json::parse(r.out);
    EXPECT_EQ(out["scripts"].size(), 2u);
    EXPECT_TRUE(out["profiles"].empty());
}

TEST_F(UnmdumpTest, AScriptTheLoaderCannotReadWholeDoesNotLoadAndSaysWhy)
{
    const char text[] = "[UnPrinterDrivers]\r\nOrvanta LP-300,LP3,1\r\n[LP3.Fi\0les]\r\nlp3.dll\r\n";
    const std::string part = folder.Write("part.unm", std::string(text, sizeof text - 1));
    const RunResult r = RunUnmdump(folder, "profiles " + Quoted(part));
    EXPECT_EQ(r.exitCode, 1u) << r.err;
    const json out = json::parse(r.out);
    ASSERT_EQ(out["scripts"].size(), 1u) << r.out;
    EXPECT_EQ(out["scripts"][0]["loaded"], false);
    EXPECT_NE(out["scripts"][0].value("reason", "").find("a NUL byte on line 3"), std::string::npos) << r.out;
    EXPECT_TRUE(out["profiles"].empty());
    // The plan loads it as the runner does: not at all.
    const RunResult plan = RunUnmdump(folder, "plan --printers " + WritePrinters(json::array()) + " " + Quoted(part));
    EXPECT_EQ(plan.exitCode, 1u) << plan.err;
}

TEST_F(UnmdumpTest, PlanFromAPrintersFile)
{
    const std::string printers = WritePrinters(json::array({
        {{"printerName", "LP100 事務所"}, {"driverName", "Orvanta LP-100 日本語"}, {"hasDriverTag", 1}},
        {{"printerName", "Masked"}, {"driverName", "Orvanta LP-100 日本語"}, {"maskedName", "lp100 事務所"},
         {"notSelected", 1}},
        {{"printerName", "LP200"}, {"driverName", "Orvanta LP-200"}, {"hasDriverTag", 1}, {"notSelected", 1}},
        {{"printerName", "Other"}, {"driverName", "Foreign"}, {"isForeign", 1}, {"notSelected", 1}},
    }));
    const RunResult r = RunUnmdump(folder, "plan --printers " + Quoted(printers) + " " + Quoted(maker) + " " +
                                        Quoted(second));
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    const json out = json::parse(r.out);

    std::string keys;
    for (auto it = out.begin(); it != out.end(); ++it)
        keys += it.key() + ",";
    EXPECT_EQ(keys, "keptCount,veilorStays,printers,candidates,stillNeeded,plan,drivers,filesKept,refused,users,");
    EXPECT_EQ(out["keptCount"], 1); // LP200 stays; the foreign printer does not count
    EXPECT_EQ(out["veilorStays"], 1);

    // The masking printer goes with the printer it names.
    const json& list = out["printers"];
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1]["notSelected"], 0);
    EXPECT_EQ(list[0]["printerName"], "LP100 事務所");
    EXPECT_EQ(list[0]["isListed"], 1);
    EXPECT_EQ(list[0]["serverName"], "");

    EXPECT_EQ(out["candidates"]["Files"], json({"catchall.dll", "lp100.dll", "om.dll", "ソフト表示.exe"}));
    // A printer stays: catch-all and ignore items stay, and so do the final
    // removals' script files and maker keys.
    EXPECT_EQ(out["plan"]["Files"], json({"lp100.dll", "om.dll", "ソフト表示.exe"}));
    EXPECT_EQ(out["plan"]["Drivers"], json({"Orvanta LP-100 日本語"}));
    EXPECT_EQ(out["plan"]["RegistryKeys"], json({"HKLM,\"SOFTWARE\\ORVANTA\\LP100\",\"\",1"}));
    EXPECT_EQ(out["stillNeeded"]["Monitors"], json({"Orvanta Port"}));
    EXPECT_TRUE(out["plan"]["Monitors"].empty());
    for (const char* name : {"candidates", "stillNeeded", "plan"}) {
        std::string lists;
        for (auto it = out[name].begin(); it != out[name].end(); ++it)
            lists += it.key() + ",";
        std::string expected;
        for (const char* l : kListNames)
            expected += std::string(l) + ",";
        EXPECT_EQ(lists, expected) << name;
    }
}

TEST_F(UnmdumpTest, PlanWithEveryPrinterGoingAndTheUnveilorSwitch)
{
    const std::string printers = WritePrinters(json::array({{{"printerName", "LP100"},
                                                             {"driverName", "Orvanta LP-100 日本語"}}}));
    RunResult r = RunUnmdump(folder, "plan --printers " + Quoted(printers) + " " + Quoted(maker));
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    json out = json::parse(r.out);
    EXPECT_EQ(out["keptCount"], 0);
    EXPECT_EQ(out["veilorStays"], 0);
    // Catch-all items go with the last printer; the script deletes itself.
    EXPECT_EQ(out["plan"]["Files"],
              json({"catchall.dll", "lp100.dll", "om.dll", "RDSCRIPT.unm", "VEILOR32.EXE", "ソフト表示.exe"}));
    EXPECT_EQ(out["plan"]["RegistryKeys"].size(), 5u);

    r = RunUnmdump(folder, "-unveilor plan --printers=" + Quoted(printers) + " " + Quoted(maker));
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    out = json::parse(r.out);
    EXPECT_EQ(out["candidates"]["Files"], json({"VEILOR32.EXE"}));
    EXPECT_EQ(out["candidates"]["Drivers"], json({"Veilor"}));
}

TEST_F(UnmdumpTest, MissingFieldsHaveTheValuesOfANewRecord)
{
    const std::string printers = WritePrinters(json::array({json::object({{"printerName", "Bare"}})}));
    const RunResult r = RunUnmdump(folder, "plan --printers " + Quoted(printers) + " " + Quoted(maker));
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    const json p = json::parse(r.out)["printers"][0];
    EXPECT_EQ(p, json::parse(R"({"printerName":"Bare","driverName":"","maskedName":"","serverName":"",
        "hasDriverTag":0,"isDefault":0,"notSelected":0,"isForeign":0,"isRemoved":0,"isListed":1})"));
}

TEST_F(UnmdumpTest, MalformedPrintersFileStopsWithOneLineAndNoPlan)
{
    struct Case {
        const char* what;
        std::string text;
        const char* reason; // part of the error line
    } cases[] = {
        {"not JSON", "[{\"printerName\": }]", "is not JSON"},
        {"not an array", "{\"printerName\":\"x\"}", "array"},
        {"element not an object", "[{\"printerName\":\"a\"}, 5]", "printer 2: is not an object"},
        {"flag out of range", "[{\"isDefault\":2}]", "printer 1: field \"isDefault\" must be 0 or 1"},
        {"flag as a text", "[{\"notSelected\":\"1\"}]", "field \"notSelected\" must be 0 or 1"},
        {"flag as a boolean", "[{\"isListed\":true}]", "field \"isListed\" must be 0 or 1"},
        {"text as a number", "[{\"driverName\":5}]", "field \"driverName\" must be a text"},
        {"unknown field", "[{\"printername\":\"x\"}]", "unknown field \"printername\""},
        {"not in the ANSI code page", "[{\"printerName\":\"\xF0\x9F\x98\x80\"}]", "ANSI code page"},
        {"invalid UTF-8", "[{\"printerName\":\"\xFF\"}]", "is not JSON"},
        {"empty file", "", "is not JSON"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = folder.Write("bad" + std::to_string(++n) + ".json", c.text);
        const RunResult r = RunUnmdump(folder, "plan --printers " + Quoted(path) + " " + Quoted(maker));
        EXPECT_EQ(r.exitCode, 2u) << c.what;
        EXPECT_TRUE(r.out.empty()) << c.what << ": " << r.out;
        EXPECT_TRUE(IsOneLine(r.err)) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.rfind("unmdump: " + path + ": ", 0), 0u) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
    }
    const std::string missing = folder.Path() + "absent.json";
    const RunResult r = RunUnmdump(folder, "plan --printers " + Quoted(missing));
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.err.substr(0, r.err.find_first_of("\r\n")), "unmdump: " + missing + ": does not exist");
}

TEST_F(UnmdumpTest, DiscoveryFindsTheScriptBesideTheProgramOnce)
{
    // A copy of unmdump in a folder of its own, with a script beside it.
    TempFolder programFolder;
    const std::string exe = programFolder.Track("unmdump.exe");
    ASSERT_TRUE(CopyFileA(DefaultExe().c_str(), exe.c_str(), FALSE));
    const std::string library = programFolder.Track("SPOOLOPS.dll");
    ASSERT_TRUE(CopyFileA((ModuleFolder() + "SPOOLOPS.dll").c_str(), library.c_str(), FALSE));
    const std::string script = programFolder.Write("RDSCRIPT.unm", "[UnPrinterDrivers]\r\nBeside,B,1\r\n");
    RunResult r = RunUnmdump(folder, "profiles", exe);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    json out = json::parse(r.out);
    int hits = 0;
    for (const json& s : out["scripts"])
        hits += s["path"] == script ? 1 : 0;
    EXPECT_EQ(hits, 1) << r.out;
    EXPECT_NE(FindProfile(out["profiles"], "Beside"), nullptr);
}

TEST_F(UnmdumpTest, SystemFolderThatIsAlsoTheProgramsFolderIsReadOnce)
{
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    const std::string dir = std::string(system) + "\\";
    const std::string exe = dir + "unmdump_once_test.exe";
    const std::string script = dir + "RDSCRIPT.unm";
    if (GetFileAttributesA(script.c_str()) != INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "a script is already installed in " << dir;
    ASSERT_TRUE(CopyFileA(DefaultExe().c_str(), exe.c_str(), FALSE));
    // The program needs its spooler library beside it.
    const std::string library = dir + "SPOOLOPS.dll";
    const bool placedLibrary = CopyFileA((ModuleFolder() + "SPOOLOPS.dll").c_str(), library.c_str(), TRUE) != 0;
    HANDLE f = CreateFileA(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    const std::string text = "[UnPrinterDrivers]\r\nSystem Once,S,1\r\n";
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);

    const RunResult r = RunUnmdump(folder, "profiles", exe);
    DeleteFileA(script.c_str());
    DeleteFileA(exe.c_str());
    if (placedLibrary)
        DeleteFileA(library.c_str());

    ASSERT_EQ(r.exitCode, 0u) << r.err;
    const json out = json::parse(r.out);
    int hits = 0;
    for (const json& s : out["scripts"]) {
        std::string path = s["path"];
        for (char& c : path)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string lowerScript = script;
        for (char& c : lowerScript)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        hits += path == lowerScript ? 1 : 0;
    }
    EXPECT_EQ(hits, 1) << r.out;
}

// The live listing: the maker's demo installation in the prefix (printers,
// drivers, the script in the printer driver directory), listed by the
// inventory as drvuninst lists it.
class UnmdumpLiveTest : public UnmdumpTest {
protected:
    void SetUp() override
    {
        UnmdumpTest::SetUp();
        ASSERT_TRUE(world.InstallDemo()) << (world.Errors().empty() ? "" : world.Errors().front());
    }
    void TearDown() override { EXPECT_TRUE(world.Remove()); }

    static const json* FindPrinter(const json& printers, const std::string& name)
    {
        for (const json& p : printers)
            if (p["printerName"] == name)
                return &p;
        return nullptr;
    }

    testworld::TestWorld world{"unmdump_tests"};
};

TEST_F(UnmdumpLiveTest, EveryListedPrinterChosen)
{
    const RunResult r = RunUnmdump(folder, "plan");
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    const json out = json::parse(r.out);
    const json& printers = out["printers"];
    ASSERT_EQ(printers.size(), 4u) << r.out;
    const json* p880 = FindPrinter(printers, testworld::demo::PRINTER_880N);
    const json* masked = FindPrinter(printers, testworld::demo::PRINTER_MASKED);
    const json* other = FindPrinter(printers, testworld::demo::PRINTER_OTHER);
    ASSERT_TRUE(p880 && masked && other);
    EXPECT_EQ((*p880)["isDefault"], 1);
    EXPECT_EQ((*p880)["notSelected"], 0);
    EXPECT_EQ((*masked)["maskedName"], testworld::demo::PRINTER_880N);
    EXPECT_EQ((*other)["isForeign"], 1);

    // No printer of the maker stays: the final removals are planned.
    EXPECT_EQ(out["keptCount"], 0);
    EXPECT_EQ(out["veilorStays"], 0);
    const json& files = out["plan"]["Files"];
    for (const char* name : {"ORV880N.PPD", "ORV660.PPD", "RDSCRIPT.unm", "VEILOR32.EXE"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    EXPECT_EQ(out["plan"]["RegistryKeys"].size(), 4u);
}

TEST_F(UnmdumpLiveTest, FiltersOfTheCommandLineLeaveTheOthersInPlace)
{
    // Only the 660 is offered (and so chosen); the 880N and its masking
    // printer stay, with what the 880N's profile needs.
    const RunResult r = RunUnmdump(folder, "plan /PRN:\"ORVANTA Pixora 660\"");
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    const json out = json::parse(r.out);
    const json* p660 = FindPrinter(out["printers"], testworld::demo::PRINTER_660);
    const json* p880 = FindPrinter(out["printers"], testworld::demo::PRINTER_880N);
    ASSERT_TRUE(p660 && p880) << r.out;
    EXPECT_EQ((*p660)["notSelected"], 0);
    EXPECT_EQ((*p880)["notSelected"], 1);
    EXPECT_EQ((*p880)["isListed"], 0);
    EXPECT_EQ(out["keptCount"], 2);
    EXPECT_EQ(out["plan"]["Files"], json({"ORV660.PPD"}));
    EXPECT_EQ(out["plan"]["Drivers"], json({testworld::demo::DRIVER_660}));
    EXPECT_TRUE(out["plan"]["RegistryKeys"].empty());
    EXPECT_EQ(out["veilorStays"], 1);
}
