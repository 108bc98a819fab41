#include "RemoteDetails.h"

namespace details {

std::vector<std::string> ExpectedColumns(int category, const std::string& entry, int columns)
{
    // field(n): the text between the (n-1)-th and the n-th comma; rest(n):
    // everything after the n-th comma.
    auto field = [&](int n) -> std::string {
        std::size_t start = 0;
        for (int i = 1; i < n; ++i) {
            std::size_t comma = entry.find(',', start);
            if (comma == std::string::npos)
                return "";
            start = comma + 1;
        }
        std::size_t end = entry.find(',', start);
        return entry.substr(start, end == std::string::npos ? std::string::npos : end - start);
    };
    auto rest = [&](int n) -> std::string {
        std::size_t start = 0;
        for (int i = 0; i < n; ++i) {
            std::size_t comma = entry.find(',', start);
            if (comma == std::string::npos)
                return "";
            start = comma + 1;
        }
        return entry.substr(start);
    };
    std::vector<std::string> out;
    switch (category) {
    case 1:
        out = {field(1), field(2), field(3)};
        break;
    case 2:
        out = {field(1), field(2)};
        break;
    case 5:
    case 11:
        out = {field(1), rest(1)};
        break;
    case 7:
        out = {field(1), field(2), field(3), rest(3)};
        break;
    case 10:
        out = {field(1), field(2), rest(2)};
        break;
    default:
        out = {entry};
        break;
    }
    out.resize(columns);
    return out;
}

Rows ExpectedRows(int category, const Json& entries, int columns)
{
    Rows rows;
    if (!entries.is_array() || entries.empty()) {
        std::vector<std::string> row(columns);
        row[0] = "(empty)";
        rows.push_back(row);
        return rows;
    }
    for (const Json& entry : entries)
        rows.push_back(ExpectedColumns(category, Ansi(entry.get<std::string>()), columns));
    return rows;
}

} // namespace details
