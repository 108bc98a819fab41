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
    // junction), an earlier report at the path removed (a link, a junction or
    // a folder there is refused, not followed) and the first report written.
    // An empty text when the report can be kept, else the reason.
    std::string Open(const std::string& text);

    // Replaces the file's report: written to a new file in the same folder
    // and moved over the report, so a reader sees the earlier or the new
    // report whole, never part of one. Does nothing for standard output.
    bool Update(const std::string& text);

    // The last report: the file's, or standard output's (binary, so UTF-8
    // arrives unchanged). False when it could not be written.
    bool Final(const std::string& text);

    bool ToOutput() const { return path.empty(); }
    const std::string& Path() const { return path; }

private:
    std::string path;
    std::string temporary;
    bool opened = false;
    bool writtenToOutput = false;
};
