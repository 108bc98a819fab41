// Input kind "lint": the script checks of "unmdump lint". The bytes up to the
// first NUL are one script, the bytes after it a second one, read after the
// first.
//
// Holds: every finding names one of the scripts, a line of it (or the line
// after its last), a severity, a check of lower-case words and a message;
// the findings come sorted by script and line, none twice, and checking
// again gives the same findings; a script has the "no-starter" error, a
// "section-limit" or a "nul-byte" error exactly when the loader would not
// load it.
#include "fuzz/targets/FuzzCheck.h"

#include "scripts/Ini.h"
#include "scripts/ScriptLoader.h"
#include "tools/unmdump/Lint.h"

#include <set>
#include <tuple>

namespace {

// The lines CIni counts in a text: CR LF, LF and a lone CR each end one.
int LineCount(const std::string& text)
{
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++lines;
    return lines;
}

bool Loads(const std::string& text)
{
    ProfileList registry;
    return LoadScriptText(registry, "C:\\fuzz\\RDSCRIPT.unm", text.data(), text.size()) == 1;
}

bool IsCheckName(const std::string& check)
{
    if (check.empty() || check.front() == '-' || check.back() == '-')
        return false;
    for (char c : check)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

} // namespace

void CheckLintInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<LintScript> scripts = {{"A:\\one.unm", "one.unm", TextPart(data, size)}};
    const std::string second = RestPart(data, size);
    if (!second.empty())
        scripts.push_back({"B:\\two.unm", "two.unm", second});

    const std::vector<LintFinding> findings = LintScripts(scripts);
    std::set<std::tuple<std::string, int, std::string, std::string>> seen;
    std::size_t lastScript = 0;
    int lastLine = 0;
    std::vector<bool> noStarter(scripts.size(), false);
    std::vector<bool> pastLimit(scripts.size(), false);
    for (const LintFinding& f : findings) {
        std::size_t s = 0;
        while (s < scripts.size() && scripts[s].shown != f.file)
            ++s;
        FUZZ_CHECK(s < scripts.size(), "finding of an unknown file " + f.file);
        if (s >= scripts.size())
            continue;
        FUZZ_CHECK(f.line >= 1 && f.line <= LineCount(scripts[s].bytes), f.file + ":" + std::to_string(f.line));
        FUZZ_CHECK(s > lastScript || (s == lastScript && f.line >= lastLine), "not sorted at " + f.file);
        lastScript = s;
        lastLine = f.line;
        FUZZ_CHECK(f.severity == LINT_ERROR || f.severity == LINT_WARNING || f.severity == LINT_NOTE, f.check);
        FUZZ_CHECK(IsCheckName(f.check), "check " + Shown(f.check));
        FUZZ_CHECK(!f.message.empty(), "empty message of " + f.check);
        FUZZ_CHECK(seen.emplace(f.file, f.line, f.check, f.message).second, "twice: " + f.check + " " + f.message);
        if (f.check == "section-limit" || f.check == "nul-byte") {
            FUZZ_CHECK(f.severity == LINT_ERROR, f.check + " that is no error");
            pastLimit[s] = true;
        }
        // A script the loader ignores has one of these: no starter, or an
        // encoding the loader does not read.
        if (f.check == "no-starter" || f.check == "encoding") {
            FUZZ_CHECK(f.severity == LINT_ERROR && f.line == 1, f.check + " at line " + std::to_string(f.line));
            noStarter[s] = true;
        }
    }
    for (std::size_t s = 0; s < scripts.size(); ++s)
        FUZZ_CHECK((noStarter[s] || pastLimit[s]) == !Loads(scripts[s].bytes),
                   scripts[s].shown + ": " + Shown(scripts[s].bytes));

    const std::vector<LintFinding> again = LintScripts(scripts);
    bool same = again.size() == findings.size();
    for (std::size_t i = 0; same && i < again.size(); ++i)
        same = again[i].file == findings[i].file && again[i].line == findings[i].line &&
               again[i].check == findings[i].check && again[i].message == findings[i].message &&
               again[i].severity == findings[i].severity;
    FUZZ_CHECK(same, "a second check gave other findings");
}
