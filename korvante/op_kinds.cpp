// The keys of the kinds of operation (op_kinds.h), as sets of keys: made
// once from the table's rows.
#include "korvante/op_kinds.h"

#include <array>

namespace korvante::op_kinds {
namespace {

constexpr std::size_t longest_key = 16;

struct Tables {
    KeySet taken[count] = {};
    KeySet needed[count] = {};
    // The keys by their length and first byte: 1 + the first key of each,
    // and 1 + the next key of the same length and first byte.
    std::uint8_t first[longest_key + 1][128] = {};
    std::uint8_t next[key_count] = {};
};

bool find_key(const Tables &t, std::string_view text, Key *key) {
    if (text.empty() || text.size() > longest_key) return false;
    const unsigned char c0 = static_cast<unsigned char>(text[0]);
    if (c0 >= 128) return false;
    for (std::uint8_t k = t.first[text.size()][c0]; k; k = t.next[k - 1]) {
        const std::string_view name = key_names[k - 1];
        bool same = true;
        for (std::size_t i = 1; i < text.size() && same; ++i) same = name[i] == text[i];
        if (same) {
            *key = static_cast<Key>(k - 1);
            return true;
        }
    }
    return false;
}

Tables make_tables() {
    Tables t;
    for (std::size_t k = key_count; k-- > 0;) {
        const std::string_view name = key_names[k];
        std::uint8_t &head = t.first[name.size()][static_cast<unsigned char>(name[0])];
        t.next[k] = head;
        head = static_cast<std::uint8_t>(k + 1);
    }
    for (std::size_t i = 0; i < count; ++i) {
        KeySet taken = bit(Key::op) | bit(Key::comment), needed = bit(Key::op);
        std::string_view rest = kinds[i].keys;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find(' '), rest.size());
            std::string_view key = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            const bool required = !key.empty() && key[0] == '*';
            if (required) key.remove_prefix(1);
            // "step/length": the key, then the old name it is still read under.
            const std::size_t old = key.find('/');
            Key k{};
            if (old != std::string_view::npos) {
                if (find_key(t, key.substr(old + 1), &k)) taken |= bit(k);
                key = key.substr(0, old);
            }
            if (!find_key(t, key, &k)) continue;  // a test holds every row's keys to the list
            taken |= bit(k);
            if (required) needed |= bit(k);
        }
        t.taken[i] = taken;
        t.needed[i] = needed;
    }
    return t;
}

// Made before main: korvante reads no job before it.
const Tables made = make_tables();
const Tables &tables() { return made; }

}  // namespace

bool key_of(std::string_view text, Key *key) { return find_key(tables(), text, key); }
KeySet keys_taken(Op op) { return tables().taken[static_cast<std::size_t>(op)]; }
KeySet keys_needed(Op op) { return tables().needed[static_cast<std::size_t>(op)]; }

}  // namespace korvante::op_kinds
