// The block buffer: appending whole texts, the block pattern's flush, the
// mark of a lost number, and the comment helpers that keep outside text from ending a comment.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "plugin/hooks.h"

namespace turretpost {

// Guards what goes into and out of the shared buffer c_nc_buff. append_nc_text adds a text with
// its NUL or leaves the buffer untouched: with 10 bytes free, 9 characters fit and 10 are refused.
// A block is closed by end_block_stops, which adds the end of block before flush_stops checks the
// waiting text and hands it on. The comment helpers write only to the caller's array, and their
// result reaches the buffer through append_nc_text.
bool append_nc_text(const char *text) {
    std::size_t used = strnlen(c_nc_buff, TP_NC_BUFF_CAPACITY);
    std::size_t len = std::strlen(text);
    if (used >= TP_NC_BUFF_CAPACITY || len >= TP_NC_BUFF_CAPACITY - used) return true;
    std::memcpy(c_nc_buff + used, text, len + 1);
    return false;
}

namespace {
bool terminated() { return strnlen(c_nc_buff, TP_NC_BUFF_CAPACITY) < TP_NC_BUFF_CAPACITY; }
}  // namespace

bool waiting_text_whole() {
    return terminated() && !std::memchr(c_nc_buff, TP_LOST_NUMBER, std::strlen(c_nc_buff));
}

bool flush_stops() {
    // A text without its NUL, or one of the plug-in's words that lost its
    // number, stays here: it never reaches the press.
    if (!waiting_text_whole()) return true;
    return flush_nc_buffer() >= 1;
}

void append_lost_number(const char *letter) {
    // The letter and the mark as one text; where that does not fit, the mark
    // alone, so that the block is held back all the same.
    char word[512];
    const std::size_t l = std::strlen(letter);
    if (l + 2 <= sizeof word) {
        std::memcpy(word, letter, l);
        word[l] = TP_LOST_NUMBER;
        word[l + 1] = '\0';
        if (!append_nc_text(word)) return;
    }
    append_nc_text(TP_LOST_NUMBER_TEXT);
}

// The letters are not checked because an operator's text may hold words without numbers.
bool end_literal_block_stops() {
    gen_nc_eob();
    if (!terminated()) return true;
    return flush_nc_buffer() >= 1;
}

bool end_block_stops() {
    gen_nc_eob();
    return flush_stops();
}

char *comment_text(char *out, std::size_t size, const char *text) {
    if (size == 0) return out;
    std::size_t i = 0;
    // Each character is replaced by exactly one, so "A(1)" becomes "A[1]" at the same length. A
    // null text gives an empty string.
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

bool format_comment(char *out, std::size_t size, const char *format, ...) {
    // Below two bytes there is no room for ")" and the NUL, and size - 2 would wrap around or
    // overwrite nothing useful.
    if (size < 2) {
        if (size) out[0] = '\0';
        return false;
    }
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, size, format, args);
    va_end(args);
    if (n < 0) {
        out[0] = '\0';
        return false;
    }
    if (static_cast<std::size_t>(n) >= size) {
        // vsnprintf has put the NUL at size - 1, so this replaces the last character kept: with
        // size 8, "(ABCDEFGH)" becomes "(ABCDE)".
        out[size - 2] = ')';
        return false;
    }
    return true;
}

}  // namespace turretpost

namespace turretpost {

bool format_numbers_comment(char *out, std::size_t size, const char *text,
                            const char *tail_format, ...) {
    if (size) out[0] = '\0';
    char tail[512];
    va_list args;
    va_start(args, tail_format);
    int n = std::vsnprintf(tail, sizeof tail, tail_format, args);
    va_end(args);
    // A tail cut by its own array is refused too, as a number could have lost digits.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof tail) return false;
    std::size_t tail_len = static_cast<std::size_t>(n);
    if (size < tail_len + 2) return false;  // "(", the tail, the NUL
    // With size 16 and the tail " - 2)", 9 characters are left, and "STEEL SHEET" gives "(STEEL
    // SHE - 2)". The test above keeps this subtraction from wrapping.
    std::size_t room = size - tail_len - 2;
    std::size_t text_len = text ? strnlen(text, room) : 0;
    out[0] = '(';
    if (text_len) std::memcpy(out + 1, text, text_len);
    std::memcpy(out + 1 + text_len, tail, tail_len + 1);
    return true;
}

}  // namespace turretpost
