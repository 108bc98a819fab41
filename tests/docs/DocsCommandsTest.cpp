// The manual's commands run as written. A page's fenced blocks are read with
// the comment lines right above each fence, which say what the block is:
//   <!-- file: NAME -->     the block is the file NAME of the example folder
//   <!-- exit: N -->        each line of the command block below ends with N
//   <!-- output -->         what the command above prints, whole (JSON compared
//                           as JSON, other text line by line)
//   <!-- output: part -->   members of the JSON object the command above prints
//   <!-- not run: REASON --> a command that cannot run in a test, and why
// A `bat` block is run line by line by cmd.exe in C:\scripts, with the
// build's programs on the PATH, after the page's files above it were written
// there. A command that is not run still names what exists: a script of the
// source tree that has every option the line shows, or a program of the
// build whose --help names them.
#include "ProgramRun.h"
#include "Process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

constexpr DWORD kTimeout = 60000;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr char kFolder[] = "C:\\scripts\\";
// Its cmd lines need the package folder and the maker's world that
// runner_fleet_tests builds, which runs them.
constexpr char kGuideRunElsewhere[] = "docs/deploying.md";

std::string SourceFile(const std::string& relative)
{
    return std::string("Z:") + DOCS_SOURCE_UNIX + "/" + relative;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileThere(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

struct Block {
    std::string language;
    std::vector<std::string> lines;
    std::map<std::string, std::string> marks; // "file", "exit", "output", "not run"
    int line = 0;                              // of the opening fence
};

// The fenced blocks of a page with the marks of the comment lines right
// above each fence. An unknown mark is kept under its own name.
std::vector<Block> Blocks(const std::string& text)
{
    std::vector<Block> blocks;
    std::istringstream in(text);
    std::string line;
    std::map<std::string, std::string> marks;
    bool inside = false;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("```", 0) == 0) {
            inside = !inside;
            if (inside) {
                blocks.push_back({Trim(line.substr(3)), {}, marks, number});
                marks.clear();
            }
            continue;
        }
        if (inside) {
            blocks.back().lines.push_back(line);
            continue;
        }
        const std::string trimmed = Trim(line);
        if (trimmed.rfind("<!--", 0) == 0 && trimmed.size() >= 7 &&
            trimmed.compare(trimmed.size() - 3, 3, "-->") == 0) {
            const std::string inner = Trim(trimmed.substr(4, trimmed.size() - 7));
            const std::size_t colon = inner.find(':');
            if (colon == std::string::npos)
                marks[inner] = "";
            else
                marks[Trim(inner.substr(0, colon))] = Trim(inner.substr(colon + 1));
        } else {
            marks.clear();
        }
    }
    return blocks;
}

// README.md and every page of docs/, as paths of the source tree.
std::vector<std::string> Pages()
{
    std::vector<std::string> pages = {"README.md"};
    WIN32_FIND_DATAA found = {};
    HANDLE search = FindFirstFileA(SourceFile("docs/*.md").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            pages.push_back(std::string("docs/") + found.cFileName);
        while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return pages;
}

bool IsCommand(const Block& block)
{
    return block.language == "bat" || block.language == "sh" || block.language == "powershell";
}

struct CmdRun {
    DWORD exitCode = static_cast<DWORD>(-1);
    std::string output; // standard output, then standard error, as written
};

// A line run by cmd.exe in the example folder, as typed at its prompt there.
CmdRun RunCmdLine(const std::string& command)
{
    CmdRun run;
    std::string line = "cmd.exe /s /c \"" + command + "\"";
    const std::string log = std::string(kFolder) + "..\\docs-command-output.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(log.c_str(), GENERIC_WRITE, kShareAll, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return run;
    STARTUPINFOA startup = testworld::StartupWithOutput(out, out);
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, kFolder, &startup,
                       &process)) {
        if (WaitForSingleObject(process.hProcess, kTimeout) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &run.exitCode);
        else
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    run.output = ReadText(log);
    DeleteFileA(log.c_str());
    return run;
}

// The example folder emptied (made when missing).
void EmptyFolder()
{
    CreateDirectoryA(kFolder, nullptr);
    WIN32_FIND_DATAA found = {};
    HANDLE search = FindFirstFileA((std::string(kFolder) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((std::string(kFolder) + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::vector<std::string> NonEmptyLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = Trim(line);
        if (!trimmed.empty())
            lines.push_back(trimmed);
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The options (--name) a command line shows.
std::vector<std::string> OptionsOf(const std::string& line)
{
    std::vector<std::string> options;
    for (std::size_t at = line.find("--"); at != std::string::npos; at = line.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '-'))
            ++end;
        if (end > at + 2)
            options.push_back(line.substr(at, end - at));
        at = end - 2;
    }
    return options;
}

// Whether text holds the option as a whole word (not as the start of a
// longer one: "--round" is not "--rounds").
bool HoldsOption(const std::string& text, const std::string& option)
{
    for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const std::size_t end = at + option.size();
        if (end == text.size() ||
            !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-' || text[end] == '_'))
            return true;
    }
    return false;
}

class DocsCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The build's programs, as an administrator's prompt finds them.
        char path[32768] = {};
        GetEnvironmentVariableA("PATH", path, sizeof path);
        oldPath = path;
        SetEnvironmentVariableA("PATH", (drive::BinFolder() + ";" + oldPath).c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("PATH", oldPath.c_str());
        EmptyFolder();
        RemoveDirectoryA(kFolder);
    }
    std::string oldPath;
};

TEST_F(DocsCommandsTest, EveryCommandBlockRunsOrSaysWhyNot)
{
    const std::vector<std::string> pages = Pages();
    ASSERT_GE(pages.size(), 8u);
    int commands = 0;
    int run = 0;
    for (const std::string& page : pages) {
        const std::vector<Block> blocks = Blocks(ReadText(SourceFile(page)));
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const Block& block = blocks[i];
            SCOPED_TRACE(page + ":" + std::to_string(block.line));
            EXPECT_FALSE(block.language.empty()) << "a fenced block names its language";
            for (const auto& mark : block.marks)
                EXPECT_TRUE(mark.first == "file" || mark.first == "exit" || mark.first == "output" ||
                            mark.first == "not run")
                    << "unknown mark: " << mark.first;
            const bool notRun = block.marks.count("not run") != 0;
            if (notRun)
                EXPECT_FALSE(block.marks.at("not run").empty()) << "a command not run says why";
            if (block.marks.count("file")) {
                EXPECT_FALSE(IsCommand(block)) << "a file block is not a command";
                EXPECT_FALSE(block.marks.at("file").empty());
            }
            if (block.marks.count("output")) {
                EXPECT_TRUE(i > 0 && blocks[i - 1].language == "bat" && !blocks[i - 1].marks.count("not run"))
                    << "an output follows the command that prints it";
                EXPECT_TRUE(block.marks.at("output").empty() || block.marks.at("output") == "part");
            }
            if (!IsCommand(block))
                continue;
            ++commands;
            if (block.language == "bat" && !notRun) {
                ++run;
                continue;
            }
            // Only cmd lines run here: Wine has no PowerShell, and a test
            // under Wine starts no Linux command.
            if (!(block.language == "bat" && page == kGuideRunElsewhere))
                EXPECT_TRUE(notRun) << block.language << " block without <!-- not run: why -->";
        }
    }
    EXPECT_GE(commands, 10);
    EXPECT_GE(run, 4);
}

TEST_F(DocsCommandsTest, TheCommandsOfEachPageRunAsWrittenAndPrintWhatThePageShows)
{
    int lines = 0;
    int outputs = 0;
    for (const std::string& page : Pages()) {
        if (page == kGuideRunElsewhere)
            continue;
        EmptyFolder();
        const std::vector<Block> blocks = Blocks(ReadText(SourceFile(page)));
        CmdRun last;
        bool ran = false;
        for (const Block& block : blocks) {
            SCOPED_TRACE(page + ":" + std::to_string(block.line));
            if (block.marks.count("file")) {
                std::string content;
                for (const std::string& line : block.lines)
                    content += line + "\r\n";
                std::ofstream file(std::string(kFolder) + block.marks.at("file"), std::ios::binary);
                file << content;
                ASSERT_TRUE(file.good());
                continue;
            }
            if (block.language == "bat" && !block.marks.count("not run")) {
                const DWORD expected =
                    block.marks.count("exit") ? std::stoul(block.marks.at("exit")) : 0u;
                for (const std::string& line : block.lines) {
                    if (Trim(line).empty())
                        continue;
                    SCOPED_TRACE(line);
                    last = RunCmdLine(line);
                    ran = true;
                    ++lines;
                    EXPECT_EQ(expected, last.exitCode) << last.output;
                }
                continue;
            }
            if (!block.marks.count("output"))
                continue;
            ASSERT_TRUE(ran);
            ++outputs;
            const std::string shown = Joined(block.lines);
            if (block.language == "json") {
                const Json page = Json::parse(shown, nullptr, false);
                const Json printed = Json::parse(last.output, nullptr, false);
                ASSERT_FALSE(page.is_discarded()) << shown;
                ASSERT_FALSE(printed.is_discarded()) << last.output;
                if (block.marks.at("output") == "part") {
                    ASSERT_TRUE(page.is_object());
                    for (const auto& member : page.items())
                        EXPECT_EQ(member.value(), printed.value(member.key(), Json())) << member.key();
                } else {
                    EXPECT_EQ(page, printed) << last.output;
                }
            } else {
                EXPECT_EQ(Joined(NonEmptyLines(shown)), Joined(NonEmptyLines(last.output)));
            }
        }
    }
    EXPECT_GE(lines, 4);
    EXPECT_GE(outputs, 4);
}

TEST_F(DocsCommandsTest, ACommandNotRunNamesAScriptOrProgramWithItsOptions)
{
    std::map<std::string, std::string> helps;
    int checked = 0;
    for (const std::string& page : Pages()) {
        for (const Block& block : Blocks(ReadText(SourceFile(page)))) {
            if (!IsCommand(block) || !block.marks.count("not run"))
                continue;
            std::string first;
            for (const std::string& line : block.lines) {
                const std::string trimmed = Trim(line);
                if (trimmed.empty() || trimmed[0] == '#')
                    continue;
                SCOPED_TRACE(page + ": " + trimmed);
                // A line that begins with "[" goes on with the synopsis above it.
                if (trimmed[0] != '[' || first.empty())
                    first = trimmed.substr(0, trimmed.find(' '));
                std::string text;
                if (first.rfind("tools/", 0) == 0 || first.rfind(".ci/", 0) == 0) {
                    ASSERT_TRUE(FileThere(SourceFile(first))) << first;
                    text = ReadText(SourceFile(first));
                } else if (first.size() > 4 && first.compare(first.size() - 4, 4, ".exe") == 0 &&
                           FileThere(drive::BinFolder() + first)) {
                    if (!helps.count(first))
                        helps[first] = testworld::RunProgram("\"" + drive::BinFolder() + first + "\" --help",
                                                             kTimeout)
                                           .output;
                    text = helps[first];
                } else {
                    continue;
                }
                ++checked;
                for (const std::string& option : OptionsOf(trimmed))
                    EXPECT_TRUE(HoldsOption(text, option)) << option << " is not an option of " << first;
            }
        }
    }
    EXPECT_GE(checked, 5);
}

} // namespace
