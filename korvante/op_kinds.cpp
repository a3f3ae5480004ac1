// The keys of the kinds of operation (op_kinds.h), as sets of keys: made
// once from the table's rows.
#include "korvante/op_kinds.h"

#include <array>

namespace korvante::op_kinds {
namespace {

// make_tables indexes first by each name's size without a check, so a key name longer than this
// needs the limit raised with it. The longest now is nibble_select, 13 bytes.
constexpr std::size_t longest_key = 16;

// The longest row, cut, has 10 keys. A spec beyond the limit would be left out of specs while its
// bits still went into taken and needed.
constexpr std::size_t most_keys = 12;

struct Tables {
    KeySet taken[count] = {};
    KeySet needed[count] = {};
    KeySpec specs[count][most_keys] = {};
    std::size_t spec_count[count] = {};
    // The keys by their length and first byte: 1 + the first key of each,
    // and 1 + the next key of the same length and first byte.
    std::uint8_t first[longest_key + 1][128] = {};
    // A 0 ends a chain. Tool, text and time share length 4 and 't': first[4]['t'] is 6 (tool is
    // key 5), next[5] is 23, next[22] is 25 and next[24] is 0.
    std::uint8_t next[key_count] = {};
};

// The chain already fixes length and first byte, so the comparison starts at the second byte. On
// false, *key is left as it was.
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

// What a kind's "holds" text names: a word, or "L-H".
bool holds_of(std::string_view text, KeySpec *spec) {
    static constexpr struct {
        std::string_view name;
        Holds holds;
    } words[] = {{"position", Holds::position}, {"point", Holds::point}, {"length", Holds::length},
                 {"lengths", Holds::lengths},   {"angle", Holds::angle}, {"count", Holds::count},
                 {"counts", Holds::counts},     {"tool", Holds::tool},   {"station", Holds::station},
                 {"subprogram", Holds::subprogram}, {"flag", Holds::flag}, {"text", Holds::text},
                 {"feed", Holds::feed},         {"seconds", Holds::seconds}};
    for (const auto &w : words) {
        if (w.name == text) {
            spec->holds = w.holds;
            return true;
        }
    }
    // "0-7" has its dash at 1 and gives low 0 and high 7. A missing bound or a second dash is
    // refused, and so is the empty text of a key without a colon.
    const std::size_t dash = text.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == text.size()) return false;
    int low = 0, high = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == dash) continue;
        if (text[i] < '0' || text[i] > '9') return false;
        int &v = i < dash ? low : high;
        v = v * 10 + (text[i] - '0');
    }
    spec->holds = Holds::range;
    spec->low = low;
    spec->high = high;
    return true;
}

Tables make_tables() {
    Tables t;
    // Going from the last key down and putting each at the head leaves the chains in enumerator
    // order. This must come before the rows are read, since they look their keys up through
    // find_key.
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
            // After the last key find gives npos; the minimum turns that into the rest's size, so
            // the key takes all that is left.
            const std::size_t end = std::min(rest.find(' '), rest.size());
            std::string_view key = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            KeySpec spec{};
            spec.required = !key.empty() && key[0] == '*';
            if (spec.required) key.remove_prefix(1);
            // "key:kind": what it holds.
            const std::size_t colon = std::min(key.find(':'), key.size());
            const std::string_view holds = key.substr(std::min(colon + 1, key.size()));
            key = key.substr(0, colon);
            if (!holds_of(holds, &spec)) continue;  // a test holds every row to the list
            // "step/length": the key, then the old name it is still read under.
            const std::size_t old = key.find('/');
            Key k{};
            if (old != std::string_view::npos) {
                if (!find_key(t, key.substr(old + 1), &k)) continue;
                spec.has_old_name = true;
                spec.old_name = k;
                // For "step/length:length" both length and step end up in taken, but only the new
                // name can enter needed.
                taken |= bit(k);
                key = key.substr(0, old);
            }
            if (!find_key(t, key, &k)) continue;
            spec.key = k;
            taken |= bit(k);
            if (spec.required) needed |= bit(k);
            if (t.spec_count[i] < most_keys) t.specs[i][t.spec_count[i]++] = spec;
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
// The result points into the table made at start-up, so it stays valid for the whole run and the
// caller frees nothing.
KeySpecs keys_of(Op op) {
    const std::size_t i = static_cast<std::size_t>(op);
    return KeySpecs{tables().specs[i], tables().spec_count[i]};
}

}  // namespace korvante::op_kinds
