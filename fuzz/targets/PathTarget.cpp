// Input kind "path": the first byte chooses the lead-byte table (even: code
// page 932, odd: a single-byte code page); the bytes up to the next NUL are
// a path to split; after it come four texts (drive, dir, fname, ext) to join.
//
// Holds: the parts of a split are text fields that, put together, give the
// path back (less a leading \\?\), and joining them gives the same path;
// a path too long for a field gives no parts; a join never exceeds a field,
// and joining well-formed parts (as a split gives them) splits back into
// the same parts; AddBackslash never writes past its buffer and leaves a
// text that ends in a backslash.
#include "fuzz/targets/FuzzCheck.h"

#include "env/PathRecord.h"
#include "scripts/TextUtil.h"

#include <cstring>
#include <memory>

namespace {

struct Parts {
    char drive[TEXT_SIZE];
    char dir[TEXT_SIZE];
    char fname[TEXT_SIZE];
    char ext[TEXT_SIZE];
};

void Split(const char* path, Parts& parts)
{
    SplitPath(path, parts.drive, parts.dir, parts.fname, parts.ext);
}

bool IsSeparatorChar(char c)
{
    return c == '\\' || c == '/';
}

// Whether text holds one of the characters as a single-byte character.
bool HoldsSingle(const std::string& text, const char* set)
{
    for (std::size_t i = 0; i < text.size();) {
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            i += 2;
            continue;
        }
        if (std::strchr(set, text[i]))
            return true;
        ++i;
    }
    return false;
}

void CheckSplit(const std::string& path)
{
    Parts parts;
    Split(path.c_str(), parts);
    const std::string text = path.compare(0, 4, "\\\\?\\") == 0 ? path.substr(4) : path;
    const std::string joined = std::string(parts.drive) + parts.dir + parts.fname + parts.ext;
    if (text.size() >= TEXT_SIZE) {
        FUZZ_CHECK(joined.empty(), Shown(path));
        return;
    }
    FUZZ_CHECK(joined == text, Shown(path) + " split into " + Shown(joined));
    for (const char* part : {parts.drive, parts.dir, parts.fname, parts.ext})
        FUZZ_CHECK(std::strlen(part) < TEXT_SIZE, Shown(path));
    FUZZ_CHECK(!HoldsSingle(parts.fname, "\\/"), Shown(path));
    FUZZ_CHECK(!HoldsSingle(std::string(parts.ext).substr(parts.ext[0] ? 1 : 0), "\\/."), Shown(path));
    FUZZ_CHECK(parts.ext[0] == '\0' || parts.ext[0] == '.', Shown(path));

    char again[TEXT_SIZE];
    JoinPath(again, parts.drive, parts.dir, parts.fname, parts.ext);
    FUZZ_CHECK(text == again, Shown(path) + " joined as " + Shown(again));

    // Omitted outputs change nothing about the others.
    char fname[TEXT_SIZE];
    SplitPath(path.c_str(), nullptr, nullptr, fname, nullptr);
    FUZZ_CHECK(std::strcmp(fname, parts.fname) == 0, Shown(path));
}

// Whether the last character of text (double-byte aware) is a separator.
bool EndsInSeparator(const std::string& text)
{
    bool last = false;
    for (std::size_t i = 0; i < text.size();) {
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            last = false;
            i += 2;
        } else {
            last = IsSeparatorChar(text[i]);
            ++i;
        }
    }
    return last;
}

bool StartsWithDrive(const std::string& text)
{
    return text.size() >= 2 && text[1] == ':' && !IsLeadByte(static_cast<unsigned char>(text[0]));
}

// Parts as a split gives them: a drive letter and colon, a dir ending in a
// separator, a name without separators (nor a dot when there is no
// extension), an extension that is a dot and text without separators or
// dots, and nothing at the start that a split reads as a drive or prefix.
bool WellFormed(const std::string& drive, const std::string& dir, const std::string& fname, const std::string& ext)
{
    if (!drive.empty() && !(drive.size() == 2 && StartsWithDrive(drive)))
        return false;
    if (!dir.empty() && !EndsInSeparator(dir))
        return false;
    if (HoldsSingle(fname, "\\/") || (ext.empty() && HoldsSingle(fname, ".")))
        return false;
    if (!ext.empty() && (ext[0] != '.' || HoldsSingle(ext.substr(1), "\\/.")))
        return false;
    const std::string joined = drive + dir + fname + ext;
    if (drive.empty() && StartsWithDrive(joined))
        return false;
    return joined.compare(0, 4, "\\\\?\\") != 0;
}

void CheckJoin(CFuzzReader& reader)
{
    const std::string drive = reader.Text(), dir = reader.Text(), fname = reader.Text(), ext = reader.Text();
    char path[TEXT_SIZE];
    std::memset(path, 0x7F, sizeof path);
    JoinPath(path, drive.c_str(), dir.c_str(), fname.c_str(), ext.c_str());
    FUZZ_CHECK(std::memchr(path, '\0', sizeof path) != nullptr, "the joined path has no end");
    const std::string joined = path;
    if (drive.size() + dir.size() + fname.size() + ext.size() + 3 >= TEXT_SIZE)
        return;

    // A part that ends in half a double-byte character would take the first
    // byte of what follows it (a separator, a colon, a dot) as its trail
    // byte: the joined path would name something else, so there is none.
    const bool fuses = (!drive.empty() && IsLeadByte(static_cast<unsigned char>(drive[0]))) ||
                       (!dir.empty() && EndsInLoneLeadByte(dir.c_str())) ||
                       (!ext.empty() && EndsInLoneLeadByte(fname.c_str()));
    if (fuses) {
        FUZZ_CHECK(joined.empty(), Shown(joined));
        return;
    }
    if (!WellFormed(drive, dir, fname, ext))
        return;
    FUZZ_CHECK(joined == drive + dir + fname + ext, Shown(joined));
    Parts parts;
    Split(joined.c_str(), parts);
    FUZZ_CHECK(drive == parts.drive && dir == parts.dir && fname == parts.fname && ext == parts.ext,
               Shown(joined) + " split as " + Shown(parts.dir) + " " + Shown(parts.fname) + " " + Shown(parts.ext));
}

void CheckAddBackslash(const std::string& text)
{
    if (text.size() >= TEXT_SIZE)
        return;
    for (std::size_t size : {text.size() + 1, text.size() + 2}) {
        std::unique_ptr<char[]> buffer(new char[size]);
        std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
        const bool ends = EndsInBackslash(text.c_str());
        const bool added = AddBackslash(buffer.get(), size);
        // After half a double-byte character a backslash would not separate.
        const bool lone = EndsInLoneLeadByte(text.c_str());
        FUZZ_CHECK(added == (ends || (!lone && size >= text.size() + 2)), Shown(text));
        if (added)
            FUZZ_CHECK(EndsInBackslash(buffer.get()), Shown(text));
        else
            FUZZ_CHECK(text == buffer.get(), Shown(text));
        if (added && !ends)
            FUZZ_CHECK(std::string(buffer.get()) == text + "\\", Shown(text));
    }
}

struct LeadByteTable {
    explicit LeadByteTable(bool singleByte) { SetLeadByteTest(singleByte ? IsLeadByteSingle : IsLeadByte932); }
    ~LeadByteTable() { SetLeadByteTest(nullptr); }
};

} // namespace

void CheckPathInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    LeadByteTable table((data[0] & 1) != 0);
    CFuzzReader reader(data + 1, size - 1);
    const std::string path = reader.Text();
    CheckSplit(path);
    CheckAddBackslash(path);
    CheckJoin(reader);
}
