// The message file (--messages): texts that replace those of the host's
// message table (see job_file.h and docs/job-file.md).
#include <map>
#include <string>

#include "host/message_text.h"
#include "korvante/job_reading.h"
#include "korvante/korvante.h"

namespace korvante {
namespace {

using job_reading::Check;
using job_reading::fault;
using job_reading::found;
using job_reading::max_message_length;
using json_reading::Path;
using json_reading::Value;

// ---- Messages --------------------------------------------------------------------------

// The station message: a text the host fills with the station number
// (host/message_text.h), never a printf format.
constexpr int station_message = 837;

// Turns a key into a message number and leaves *number untouched when it refuses. Signs, spaces
// and the empty key are refused, while leading zeros pass, so "007" gives 7.
bool message_number(const std::string &key, int *number) {
    // Nine digits at most keep std::stoi in range: 999999999 still fits a 32-bit int, whereas a
    // ten-digit key such as 9999999999 would make it throw.
    if (key.empty() || key.size() > 9) return false;
    for (char ch : key)
        if (ch < '0' || ch > '9') return false;
    *number = std::stoi(key);
    return true;
}

}  // namespace

// Lays the texts of the file over a copy of builtin. A bad entry is noted and skipped, so one run
// reports the faults of the later entries too. *texts changes only on success, *why only on
// failure.
ReadStatus parse_messages_text(const std::string &text, const std::string &name,
                               const std::map<int, std::string> &builtin,
                               std::map<int, std::string> *texts, std::string *why) {
    Check c{name, {}};
    json_reading::Document doc;
    std::map<int, std::string> table = builtin;
    const std::string padded = json_reading::padded(text);
    if (job_reading::parse(c, padded.data(), text.size(), &doc)) {
        const Value root = doc.root();
        if (!root.is_object()) {
            fault(c, "", "not an object of message texts (" + found(root) + ")");
        } else {
            for (const Value::Member &m : root.members()) {
                const std::string key(m.key);
                const Path at = json_reading::member(Path(), m.key);
                int number = 0;
                if (!message_number(key, &number)) {
                    fault(c, at, "not a message number");
                    continue;
                }
                // Only numbers present in builtin can be replaced, so the table never gains an
                // entry.
                if (!builtin.count(number)) {
                    fault(c, at, "no such message");
                    continue;
                }
                std::string s;
                if (!job_reading::as_text(c, m.value, at, max_message_length, &s)) continue;
                if (number == station_message && !host_text::is_number_message(s.c_str())) {
                    fault(c, at, "may hold one %d and no other conversion");
                    continue;
                }
                // Keys that spell one number differently, such as "7" and "007", land on the same
                // entry, and the later one wins.
                table[number] = s;
            }
        }
    }
    // A single fault rejects the whole file, including its good entries.
    if (!c.faults.empty()) {
        *why = job_reading::joined(c);
        return ReadStatus::invalid;
    }
    *texts = std::move(table);
    return ReadStatus::ok;
}

// Starts from the built-in texts, not from what *texts held before. A failed read returns its own
// status, which lets the caller tell an input error from bad content.
ReadStatus read_messages_file(const std::string &path, std::map<int, std::string> *texts,
                              std::string *why) {
    std::string text;
    ReadStatus s = read_text_file(path, &text, why);
    if (s != ReadStatus::ok) return s;
    return parse_messages_text(text, path, builtin_messages(), texts, why);
}

}  // namespace korvante
