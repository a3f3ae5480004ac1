// The host's message table (cmsg) and its prompt (pp_wait_for_key).
#include "korvante/internal.h"

using korvante::detail::Call;
using korvante::detail::run;

namespace korvante {
namespace {
std::map<int, std::string> &table() { return run().messages.texts; }
}  // namespace

// The static map is built on the first call and handed out by const reference, so a caller that
// wants different texts changes a copy of its own.
const std::map<int, std::string> &builtin_messages() {
    static const std::map<int, std::string> texts = {
        {837, "Station %d is not a turret station: the tool change cannot be written."},
        {845, "The tool change log is full: this tool change is not recorded."},
        {854, "No park position clear of the clamps: the tool change parks at the right of the sheet."},
        {855, "ROUND"},
        {856, "SQUARE"},
        {857, "RECTANGLE"},
        {858, "OBROUND"},
        {859, "SPECIAL"},
        {863, "SHEET"},
        {1200, "CROSS"},
        {1201, "TRIANGLE"},
        {1202, "TRAPEZOID"},
        {1203, "SINGLE D"},
        {1204, "DOUBLE D"},
        {1205, "ROUNDED RECTANGLE"},
    };
    return texts;
}

// Replaces the whole table rather than merging into it: a number absent from texts is then unknown
// to cmsg. Pointers that cmsg handed out earlier must not be used after this call.
void set_messages(const std::map<int, std::string> &texts) { table() = texts; }
void set_answer_source(std::function<int(const char *)> source) {
    run().messages.answer_source = std::move(source);
}
void set_default_answer(int answer) { run().default_answer = answer; }
void set_message_stream(std::FILE *stream) { run().messages.stream = stream; }
// Starts the new script at its first answer, whatever was used of the previous one.
void script_answers(std::vector<int> answers) {
    auto &r = run();
    r.answer_script = std::move(answers);
    r.answer_next = 0;
}

}  // namespace korvante

// Returns a pointer into the table's own string, so the caller must not free it. An unknown number
// gets a placeholder text, stored under that number on first use and found there afterwards.
const char *cmsg(int number) {
    Call call("cmsg", number);
    auto &texts = korvante::table();
    auto it = texts.find(number);
    if (it == texts.end())  // kept, so that the text stays valid across later calls
        it = texts.emplace(number, "message " + std::to_string(number) + " is not in the message table").first;
    return call.result(static_cast<const char *>(it->second.c_str()));
}

int pp_wait_for_key(int kind, const char *text) {
    Call call("pp_wait_for_key", kind, text);
    auto &r = run();
    if (r.messages.stream) std::fprintf(r.messages.stream, "%s\n", text ? text : "");
    // A scripted answer comes first, then the answer source, then the default. With the script {0,
    // 1} the first two prompts return 0 and 1, and the third goes to the source or the default.
    int answer;
    if (r.answer_next < r.answer_script.size()) answer = r.answer_script[r.answer_next++];
    else if (r.messages.answer_source) answer = r.messages.answer_source(text ? text : "");
    else answer = r.default_answer;
    // A positive answer means stop. The first one fixes the reason, and later ones leave it as it
    // is.
    if (answer > 0 && r.stop_reason.empty())
        r.stop_reason = std::string("stopped at the message: ") + (text ? text : "");
    return call.result(answer);
}
