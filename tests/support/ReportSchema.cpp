#include "ReportSchema.h"

#include "TestWorld.h"

#include <regex>
#include <set>

namespace drive {

namespace {

using Json = nlohmann::json;

const std::set<std::string> kKnownKeywords = {
    "$schema", "$id",   "title",    "description", "type",    "const",     "enum",    "required",
    "properties", "additionalProperties", "items", "minimum", "minLength", "pattern", "$ref", "$defs"};

bool HasType(const Json& value, const std::string& type)
{
    if (type == "object")
        return value.is_object();
    if (type == "array")
        return value.is_array();
    if (type == "string")
        return value.is_string();
    if (type == "boolean")
        return value.is_boolean();
    if (type == "null")
        return value.is_null();
    if (type == "integer")
        return value.is_number_integer();
    if (type == "number")
        return value.is_number();
    return false;
}

std::size_t Utf8Length(const std::string& text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

class Checker {
public:
    explicit Checker(const Json& root) : root(root) {}

    void Check(const Json& schema, const Json& value, const std::string& where)
    {
        if (!schema.is_object()) {
            Fail(where, "the schema here is no object");
            return;
        }
        for (auto it = schema.begin(); it != schema.end(); ++it)
            if (!kKnownKeywords.count(it.key()))
                Fail(where, "the schema uses \"" + it.key() + "\", which the checker does not know");
        if (schema.contains("$ref")) {
            const std::string ref = schema["$ref"].get<std::string>();
            const std::string prefix = "#/$defs/";
            if (ref.rfind(prefix, 0) != 0 || !root["$defs"].contains(ref.substr(prefix.size())))
                Fail(where, "unknown $ref " + ref);
            else
                Check(root["$defs"][ref.substr(prefix.size())], value, where);
        }
        if (schema.contains("type")) {
            const Json& type = schema["type"];
            bool matched = false;
            if (type.is_string())
                matched = HasType(value, type);
            else
                for (const Json& one : type)
                    matched = matched || HasType(value, one);
            if (!matched) {
                Fail(where, "is " + std::string(value.type_name()) + ", not " + type.dump());
                return;
            }
        }
        if (schema.contains("const") && value != schema["const"])
            Fail(where, value.dump() + " is not " + schema["const"].dump());
        if (schema.contains("enum")) {
            bool listed = false;
            for (const Json& one : schema["enum"])
                listed = listed || one == value;
            if (!listed)
                Fail(where, value.dump() + " is not one of " + schema["enum"].dump());
        }
        if (schema.contains("minimum") && value.is_number() && value.get<double>() < schema["minimum"].get<double>())
            Fail(where, value.dump() + " is below " + schema["minimum"].dump());
        if (value.is_string()) {
            const std::string text = value.get<std::string>();
            if (schema.contains("minLength") && Utf8Length(text) < schema["minLength"].get<std::size_t>())
                Fail(where, "is shorter than " + schema["minLength"].dump());
            if (schema.contains("pattern") &&
                !std::regex_search(text, std::regex(schema["pattern"].get<std::string>())))
                Fail(where, value.dump() + " does not match " + schema["pattern"].dump());
        }
        if (value.is_object())
            CheckObject(schema, value, where);
        if (value.is_array() && schema.contains("items"))
            for (std::size_t i = 0; i < value.size(); ++i)
                Check(schema["items"], value[i], where + "/" + std::to_string(i));
    }

    std::string errors;

private:
    void CheckObject(const Json& schema, const Json& value, const std::string& where)
    {
        if (schema.contains("required"))
            for (const Json& name : schema["required"])
                if (!value.contains(name.get<std::string>()))
                    Fail(where, "misses \"" + name.get<std::string>() + "\"");
        const Json properties = schema.value("properties", Json::object());
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string at = where + "/" + it.key();
            if (properties.contains(it.key())) {
                Check(properties[it.key()], it.value(), at);
            } else if (schema.contains("additionalProperties")) {
                const Json& more = schema["additionalProperties"];
                if (more.is_boolean()) {
                    if (!more.get<bool>())
                        Fail(at, "is not a field of the schema");
                } else {
                    Check(more, it.value(), at);
                }
            }
        }
    }

    void Fail(const std::string& where, const std::string& what)
    {
        errors += (where.empty() ? "/" : where) + ": " + what + "\n";
    }

    const Json& root;
};

} // namespace

std::string SchemaErrors(const Json& schema, const Json& value)
{
    Checker checker(schema);
    checker.Check(schema, value, "");
    return checker.errors;
}

std::string ReportSchemaErrors(const Json& report)
{
    // A restore's report has a schema of its own.
    const bool restore = report.is_object() && report.value("operation", std::string()) == "restore";
    static const Json removalSchema =
        Json::parse(testworld::FileText(std::string("Z:") + DRV_REPORT_SCHEMA_UNIX), nullptr, false);
    static const Json restoreSchema =
        Json::parse(testworld::FileText(std::string("Z:") + DRV_RESTORE_SCHEMA_UNIX), nullptr, false);
    const Json& schema = restore ? restoreSchema : removalSchema;
    if (schema.is_discarded() || !schema.is_object())
        return std::string("the schema Z:") + (restore ? DRV_RESTORE_SCHEMA_UNIX : DRV_REPORT_SCHEMA_UNIX) +
               " cannot be read";
    return SchemaErrors(schema, report);
}

} // namespace drive
