// Where the runner's report goes: a file that always holds one whole report
// of this run, or standard output, which takes the last report once.
#pragma once

#include <string>

class CReportFile {
public:
    // An empty path: standard output.
    explicit CReportFile(const std::string& path);

    // Before anything else of the run: the path made full (the loading changes
    // the current directory), the folder checked (it exists, is no link or
    // junction), what is at the path looked at (only an earlier report of
    // this program is replaced; a link, a junction, a folder or any other
    // file is refused, not followed) and the first report written over it.
    // An empty text when the report can be kept, else the reason.
    std::string Open(const std::string& text);

    // Replaces the file's report: written to a new file in the same folder
    // and moved over the report, so a reader sees the earlier or the new
    // report whole, never part of one. A reader that holds the report is
    // waited for, but all the updates of a run wait at most
    // UPDATES_PATIENCE_MS together; an update that cannot wait is lost (the
    // next one carries its news). Does nothing for standard output.
    bool Update(const std::string& text);

    // The last report: the file's, or standard output's (binary, so UTF-8
    // arrives unchanged). When it cannot replace the file, it is written
    // beside it, to BesidePath(). False when it could not be written at all.
    bool Final(const std::string& text);

    bool ToOutput() const { return path.empty(); }
    const std::string& Path() const { return path; }
    // The file that took the last report when the report's path could not
    // ("<report>.last.json"); empty when the report's path took it.
    const std::string& WrittenBeside() const { return beside; }

    static constexpr unsigned long UPDATES_PATIENCE_MS = 3000;
    static constexpr unsigned long LAST_PATIENCE_MS = 2000;

private:
    // The text written to the temporary file and moved to target, a reader
    // waited for at most patienceMs; the time waited is added to spent.
    bool Replace(const std::string& target, const std::string& text, unsigned long patienceMs, unsigned long& spent);

    std::string path;
    std::string temporary;
    std::string beside;
    unsigned long patienceSpentMs = 0;
    bool opened = false;
    bool writtenToOutput = false;
};

// The name beside a report that takes the last report when the report's own
// path cannot: the report's full name with ".last.json" added.
std::string BesideReportPath(const std::string& reportPath);
