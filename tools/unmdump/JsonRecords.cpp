/*
 * Turns profile and printer records into JSON objects and reads a printer record back from one.
 * Texts are converted from the ANSI code page on the way out and to it on the way in. Two tables
 * that pair a field name with a member pointer drive both directions for a printer, so a row added
 * to a table is written by PrinterToJson and accepted by PrinterFromJson at once. Reading is
 * strict: the first bad or unknown field ends it with a reason.
 */
#include "JsonRecords.h"

#include "AnsiText.h"
#include "scripts/TextUtil.h"

namespace {

struct TextField {
    const char* name;
    std::string CActivePrinter::*member;
};
const TextField kTextFields[] = {
    {"printerName", &CActivePrinter::printerName},
    {"driverName", &CActivePrinter::driverName},
    {"maskedName", &CActivePrinter::maskedName},
    {"serverName", &CActivePrinter::serverName},
};

struct FlagField {
    const char* name;
    int CActivePrinter::*member;
};
const FlagField kFlagFields[] = {
    {"hasDriverTag", &CActivePrinter::hasDriverTag},
    {"isDefault", &CActivePrinter::isDefault},
    {"notSelected", &CActivePrinter::notSelected},
    {"isForeign", &CActivePrinter::isForeign},
    {"isRemoved", &CActivePrinter::isRemoved},
    {"isListed", &CActivePrinter::isListed},
};

Json TextListToJson(const TextList& list)
{
    Json array = Json::array();
    for (const std::string& item : list)
        array.push_back(AnsiToUtf8(item));
    return array;
}

} // namespace

// The flags are tested in a fixed order: a record with both isMfg and isIgnore set is a
// "manufacturer", and one with no flag set is a "driver".
const char* ProfileKind(const CUninstallProfile& profile)
{
    if (profile.isMfg)
        return "manufacturer";
    if (profile.isCatchAll)
        return "catch-all";
    if (profile.isIgnore)
        return "ignore";
    return "driver";
}

Json ListsToJson(const CUninstallProfile& profile)
{
    Json lists = Json::object();
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i)
        lists[CUninstallProfile::ListName(i)] = TextListToJson(profile.List(i));
    return lists;
}

Json ProfileToJson(const CUninstallProfile& profile)
{
    Json out = Json::object();
    out["name"] = AnsiToUtf8(profile.name);
    out["kind"] = ProfileKind(profile);
    out["prefix"] = AnsiToUtf8(profile.prefix);
    out["scriptPath"] = AnsiToUtf8(profile.scriptPath);
    for (int i = 0; i < CUninstallProfile::LIST_COUNT; ++i)
        out[CUninstallProfile::ListName(i)] = TextListToJson(profile.List(i));
    return out;
}

Json PrinterToJson(const CActivePrinter& printer)
{
    Json out = Json::object();
    for (const TextField& field : kTextFields)
        out[field.name] = AnsiToUtf8(printer.*field.member);
    // Any non-zero flag becomes 1, which keeps the output within the 0 or 1 that PrinterFromJson
    // accepts.
    for (const FlagField& field : kFlagFields)
        out[field.name] = printer.*field.member ? 1 : 0;
    return out;
}

bool PrinterFromJson(const Json& value, CActivePrinter& printer, std::string& error)
{
    // Resetting first gives missing fields their default. After a false return the record may hold
    // the fields read before the bad one.
    printer = CActivePrinter();
    if (!value.is_object()) {
        error = "is not an object";
        return false;
    }
    for (auto& item : value.items()) {
        const std::string& key = item.key();
        const Json& field = item.value();
        bool known = false;
        for (const TextField& text : kTextFields) {
            if (key != text.name)
                continue;
            known = true;
            if (!field.is_string()) {
                error = "field \"" + key + "\" must be a text";
                return false;
            }
            std::string ansi;
            if (!Utf8ToAnsi(field.get<std::string>(), ansi)) {
                error = "field \"" + key + "\" holds characters the ANSI code page cannot represent";
                return false;
            }
            // JSON can carry a NUL as an escape; a reader of the text as a C string would stop
            // there.
            if (ansi.find('\0') != std::string::npos) {
                error = "field \"" + key + "\" holds a NUL character";
                return false;
            }
            // The ANSI length counts, not the UTF-8 one: 259 bytes pass, 260 leave no room for the
            // terminator.
            if (ansi.size() >= TEXT_SIZE) {
                error = "field \"" + key + "\" is longer than 259 bytes in the ANSI code page";
                return false;
            }
            printer.*text.member = ansi;
        }
        for (const FlagField& flag : kFlagFields) {
            if (key != flag.name)
                continue;
            known = true;
            // The type is tested before get, which throws on a text. true and 1.0 are refused too,
            // as neither is an integer.
            if (!field.is_number_integer() || (field.get<long long>() != 0 && field.get<long long>() != 1)) {
                error = "field \"" + key + "\" must be 0 or 1";
                return false;
            }
            printer.*flag.member = static_cast<int>(field.get<long long>());
        }
        if (!known) {
            error = "unknown field \"" + key + "\"";
            return false;
        }
    }
    return true;
}
