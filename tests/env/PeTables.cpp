/*
 * Collects the names a PE file imports, delay-loads and exports by walking its bytes on disk,
 * without loading it as a module. ReadPeTables puts the whole file into a CImage, and ReadHeaders
 * must come first, because it fills the section table, the directories and the thunk width that
 * the later steps depend on. The table readers turn relative virtual addresses into file offsets
 * and append what they find to one PeTables. Reads are checked against the file size, and a failed
 * one ends the walk with an error text. ok is set last, so without it the lists may be only partly
 * filled.
 */
#include "PeTables.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Module names are matched without regard to case, as Windows does, but in full: no extension is
// added, so winspool does not match winspool.drv.
bool SameModule(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && _stricmp(a.c_str(), b.c_str()) == 0;
}

// The bytes are laid out as in the file, not as in memory, so an address taken from a table has to
// pass through Offset before Read or Text can use it. Until ReadHeaders has filled the sections,
// Offset finds nothing.
class CImage {
public:
    explicit CImage(std::vector<unsigned char> bytes) : data(std::move(bytes)) {}

    template <typename T>
    bool Read(std::size_t offset, T& out) const
    {
        // The offset is tested first so that the subtraction cannot wrap, and no sum is formed
        // that a huge offset could overflow. With 100 bytes, 4 bytes at offset 98 are refused
        // because only 2 are left.
        if (offset > data.size() || data.size() - offset < sizeof(T))
            return false;
        // Copied rather than cast, since a file offset need not be aligned for T. T must be a
        // plain structure.
        std::memcpy(&out, data.data() + offset, sizeof(T));
        return true;
    }

    // A NUL-terminated text at a file offset; false when it runs off the end.
    bool Text(std::size_t offset, std::string& out) const
    {
        if (offset >= data.size())
            return false;
        const auto* begin = data.data() + offset;
        // The search is limited to the bytes left, so a text without a NUL is refused instead of
        // being read past the end.
        const auto* end = static_cast<const unsigned char*>(
            std::memchr(begin, 0, data.size() - offset));
        if (!end)
            return false;
        out.assign(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
        return true;
    }

    // File offset of a relative virtual address, through the section table.
    bool Offset(DWORD rva, std::size_t& out) const
    {
        for (const IMAGE_SECTION_HEADER& s : sections) {
            // Either size can be the larger: raw data is padded to the file alignment, and
            // zero-filled data takes up memory but no file bytes.
            const DWORD size = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size) {
                const DWORD delta = rva - s.VirtualAddress;
                // This part of the section exists only in memory. For a section at 0x3000 with
                // 0x200 raw bytes at file offset 0x1400, address 0x3010 gives 0x1410, while 0x3400
                // has no offset.
                if (delta >= s.SizeOfRawData)
                    return false;
                out = s.PointerToRawData + delta;
                return true;
            }
        }
        return false;
    }

    bool TextAt(DWORD rva, std::string& out) const
    {
        std::size_t offset = 0;
        return Offset(rva, offset) && Text(offset, out);
    }

    std::vector<unsigned char> data;
    std::vector<IMAGE_SECTION_HEADER> sections;
    bool wide = false; // PE32+ (64-bit thunks)
    // Zeroed, because a directory with address 0 means "no such table" to the readers. Slots the
    // file does not have stay that way.
    IMAGE_DATA_DIRECTORY directories[IMAGE_NUMBEROF_DIRECTORY_ENTRIES] = {};
};

// Each header gives the position of the next: DOS header, PE signature, file header, optional
// header, directories, sections. On false, error is set and the image may be half filled.
bool ReadHeaders(CImage& image, std::string& error)
{
    IMAGE_DOS_HEADER dos;
    if (!image.Read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) {
        error = "no MZ header";
        return false;
    }
    const std::size_t nt = static_cast<std::size_t>(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER file;
    if (!image.Read(nt, signature) || signature != IMAGE_NT_SIGNATURE ||
        !image.Read(nt + 4, file)) {
        error = "no PE header";
        return false;
    }
    const std::size_t optional = nt + 4 + sizeof(IMAGE_FILE_HEADER);
    // The magic is read by itself first, since it decides which of two layouts the rest of the
    // optional header has.
    WORD magic = 0;
    if (!image.Read(optional, magic)) {
        error = "no optional header";
        return false;
    }
    std::size_t directoryStart = 0;
    DWORD directoryCount = 0;
    if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        IMAGE_OPTIONAL_HEADER64 h;
        if (!image.Read(optional, h)) {
            error = "short optional header";
            return false;
        }
        image.wide = true;
        directoryStart = optional + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
        directoryCount = h.NumberOfRvaAndSizes;
    } else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        IMAGE_OPTIONAL_HEADER32 h;
        if (!image.Read(optional, h)) {
            error = "short optional header";
            return false;
        }
        directoryStart = optional + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
        directoryCount = h.NumberOfRvaAndSizes;
    } else {
        error = "unknown optional header";
        return false;
    }
    // The count comes from the file and is capped at the length of the array. An entry that cannot
    // be read keeps its zeros.
    directoryCount = std::min<DWORD>(directoryCount, IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
    for (DWORD i = 0; i < directoryCount; ++i)
        image.Read(directoryStart + i * sizeof(IMAGE_DATA_DIRECTORY), image.directories[i]);

    // The optional header's length is taken from the file header, not from the structure, because
    // that is where the section table really begins.
    const std::size_t sectionStart = optional + file.SizeOfOptionalHeader;
    for (WORD i = 0; i < file.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER s;
        if (!image.Read(sectionStart + i * sizeof s, s)) {
            error = "short section table";
            return false;
        }
        image.sections.push_back(s);
    }
    return true;
}

// Walks one thunk list (names or ordinals) until its zero entry.
bool ReadThunks(const CImage& image, DWORD rva, const std::string& module, bool delayed,
                std::vector<PeImport>& out)
{
    std::size_t offset = 0;
    if (!image.Offset(rva, offset))
        return false;
    // An entry is as wide as an address of the target program, whatever the width of the program
    // reading it.
    const std::size_t step = image.wide ? 8 : 4;
    for (;; offset += step) {
        ULONGLONG thunk = 0;
        bool byOrdinal = false;
        if (image.wide) {
            if (!image.Read(offset, thunk))
                return false;
            byOrdinal = (thunk & IMAGE_ORDINAL_FLAG64) != 0;
        } else {
            DWORD t = 0;
            if (!image.Read(offset, t))
                return false;
            thunk = t;
            byOrdinal = (t & IMAGE_ORDINAL_FLAG32) != 0;
        }
        if (thunk == 0)
            return true;
        PeImport entry;
        entry.module = module;
        entry.delayed = delayed;
        if (byOrdinal) {
            // The top bit marks an import by ordinal and the low 16 bits hold the number:
            // 0x80000011 in a 32-bit file becomes "#17".
            entry.name = "#" + std::to_string(thunk & 0xFFFF);
        } else if (!image.TextAt(static_cast<DWORD>(thunk) + 2, entry.name)) {
            return false; // past the hint: the name
        }
        out.push_back(entry);
    }
}

bool ReadImports(const CImage& image, PeTables& tables)
{
    const IMAGE_DATA_DIRECTORY& dir = image.directories[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A program without imports is valid, so this is success with nothing added.
    if (dir.VirtualAddress == 0)
        return true;
    std::size_t offset = 0;
    if (!image.Offset(dir.VirtualAddress, offset))
        return false;
    for (;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR d;
        if (!image.Read(offset, d))
            return false;
        if (d.Name == 0 && d.FirstThunk == 0)
            return true;
        std::string module;
        if (!image.TextAt(d.Name, module))
            return false;
        // The first table keeps the names even in a bound file, where FirstThunk may already hold
        // addresses. Some linkers leave it 0, and then FirstThunk has the names.
        const DWORD names = d.OriginalFirstThunk ? d.OriginalFirstThunk : d.FirstThunk;
        if (!ReadThunks(image, names, module, false, tables.imports))
            return false;
    }
}

bool ReadDelayImports(const CImage& image, PeTables& tables)
{
    const IMAGE_DATA_DIRECTORY& dir = image.directories[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
    if (dir.VirtualAddress == 0)
        return true;
    std::size_t offset = 0;
    if (!image.Offset(dir.VirtualAddress, offset))
        return false;
    // Each record: attributes, name, module handle, address table, name
    // table, bound table, unload table, time stamp (32-bit RVAs).
    for (;; offset += 8 * sizeof(DWORD)) {
        DWORD record[8];
        if (!image.Read(offset, record))
            return false;
        // A record without a module name closes the list.
        if (record[1] == 0)
            return true;
        std::string module;
        if (!image.TextAt(record[1], module) ||
            !ReadThunks(image, record[4], module, true, tables.imports))
            return false;
    }
}

// Covers exports that have a name; a function exported by ordinal alone is not listed.
bool ReadExports(const CImage& image, PeTables& tables)
{
    const IMAGE_DATA_DIRECTORY& dir = image.directories[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0)
        return true;
    std::size_t offset = 0;
    IMAGE_EXPORT_DIRECTORY e;
    if (!image.Offset(dir.VirtualAddress, offset) || !image.Read(offset, e))
        return false;
    if (!image.TextAt(e.Name, tables.exportModule))
        return false;
    std::size_t names = 0;
    // Without names the table's address may be 0, which has no file offset, so it is translated
    // only when needed.
    if (e.NumberOfNames && !image.Offset(e.AddressOfNames, names))
        return false;
    for (DWORD i = 0; i < e.NumberOfNames; ++i) {
        DWORD nameRva = 0;
        std::string name;
        if (!image.Read(names + i * sizeof(DWORD), nameRva) || !image.TextAt(nameRva, name))
            return false;
        tables.exports.push_back(name);
    }
    return true;
}

} // namespace

// Ordinary and delay-loaded imports are both searched, in table order. A module that is not
// imported gives an empty list.
std::vector<std::string> PeTables::ImportsFrom(const std::string& module) const
{
    std::vector<std::string> names;
    for (const PeImport& i : imports)
        if (SameModule(i.module, module))
            names.push_back(i.name);
    return names;
}

// The function name must match exactly, case included. A module is listed once for each matching
// import, so a name imported twice gives two entries.
std::vector<std::string> PeTables::ModulesImporting(const std::string& name) const
{
    std::vector<std::string> modules;
    for (const PeImport& i : imports)
        if (i.name == name)
            modules.push_back(i.module);
    return modules;
}

std::vector<std::string> PeTables::Modules() const
{
    std::vector<std::string> modules;
    for (const PeImport& i : imports) {
        // The first spelling met is kept; a later one that differs only in case is the same
        // module.
        const bool known = std::any_of(modules.begin(), modules.end(),
                                       [&](const std::string& m) { return SameModule(m, i.module); });
        if (!known)
            modules.push_back(i.module);
    }
    return modules;
}

PeTables ReadPeTables(const std::string& path)
{
    PeTables tables;
    // Text mode would translate line ends and shift the offsets.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        tables.error = "cannot open " + path;
        return tables;
    }
    CImage image{std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {})};
    if (!ReadHeaders(image, tables.error))
        return tables;
    if (!ReadImports(image, tables) || !ReadDelayImports(image, tables)) {
        tables.error = "broken import table";
        return tables;
    }
    if (!ReadExports(image, tables)) {
        tables.error = "broken export table";
        return tables;
    }
    tables.ok = true;
    return tables;
}
