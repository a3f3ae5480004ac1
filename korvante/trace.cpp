// The trace: every service and hook call in order, nested calls indented.
#include <charconv>
#include <cstdio>

#include "korvante/internal.h"

namespace korvante {
namespace {
bool trace_on = false;
int depth = 0;
std::vector<std::string> lines;
}  // namespace

void set_trace(bool on) { trace_on = on; }
const std::vector<std::string> &trace() { return lines; }
void clear_trace() {
    lines.clear();
    depth = 0;
}

std::string trace_number(double v) {
    char text[64];
    auto res = std::to_chars(text, text + sizeof text, v);
    return std::string(text, res.ptr);
}

namespace detail {
bool tracing() { return trace_on; }

std::size_t trace_open(const std::string &line) {
    lines.push_back(std::string(2 * static_cast<std::size_t>(depth), ' ') + line);
    ++depth;
    return lines.size() - 1;
}

void trace_close() {
    if (depth > 0) --depth;
}

void trace_result(std::size_t entry, const std::string &result) {
    if (entry < lines.size()) lines[entry] += " -> " + result;
}

std::string arg_text(const char *v) {
    if (!v) return "null";
    std::string s = "\"";
    for (const char *p = v; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\r') s += "\\r";
        else if (c == '\n') s += "\\n";
        else if (c == '"' || c == '\\') { s += '\\'; s += static_cast<char>(c); }
        else if (c < 0x20 || c == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            s += esc;
        } else s += static_cast<char>(c);
    }
    return s + "\"";
}

std::string arg_text(const void *v) { return v ? "rec" : "null"; }
}  // namespace detail
}  // namespace korvante
