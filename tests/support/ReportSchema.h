// The runner's report checked against docs/report.schema.json, with the part
// of JSON Schema that file uses: type (one or a list), const, enum, required,
// properties, additionalProperties (false or a schema), items, minimum,
// minLength, pattern and $ref to "#/$defs/<name>". A keyword the checker does
// not know is an error of the schema, so that the file cannot say more than
// the tests check.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace drive {

// "" when the report follows the schema of the source tree, else every
// place where it does not ("/items/3/outcome: not one of the enum"). A
// restore's report ("operation": "restore") is checked against
// docs/restore-report.schema.json.
std::string ReportSchemaErrors(const nlohmann::json& report);

// The same against a schema given as a document (for the checker's own test).
std::string SchemaErrors(const nlohmann::json& schema, const nlohmann::json& value);

} // namespace drive
