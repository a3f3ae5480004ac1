// The block buffer: appending whole texts, the block pattern's flush, and
// the comment helpers that keep outside text from ending a comment.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "plugin/hooks.h"

namespace turretpost {

int append_nc_text(const char *text) {
    std::size_t used = strnlen(c_nc_buff, TP_NC_BUFF_CAPACITY);
    std::size_t len = std::strlen(text);
    if (used >= TP_NC_BUFF_CAPACITY || len >= TP_NC_BUFF_CAPACITY - used) return 1;
    std::memcpy(c_nc_buff + used, text, len + 1);
    return 0;
}

bool flush_stops() { return flush_nc_buffer() >= 1; }

bool end_block_stops() {
    gen_nc_eob();
    return flush_stops();
}

char *comment_text(char *out, std::size_t size, const char *text) {
    if (size == 0) return out;
    std::size_t i = 0;
    for (; text && text[i] && i + 1 < size; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) c = ' ';
        else if (c == '(') c = '[';
        else if (c == ')') c = ']';
        out[i] = static_cast<char>(c);
    }
    out[i] = '\0';
    return out;
}

void format_comment(char *out, std::size_t size, const char *format, ...) {
    if (size < 2) {
        if (size) out[0] = '\0';
        return;
    }
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, size, format, args);
    va_end(args);
    if (n < 0) out[0] = '\0';
    else if (static_cast<std::size_t>(n) >= size) out[size - 2] = ')';
}

}  // namespace turretpost
