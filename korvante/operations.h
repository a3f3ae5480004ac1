// The ordered operations of a job's body or of a subprogram, stored compact:
// a job of millions of operations is mostly hits, and a hit needs little of
// the Operation record. Each operation is kept in 64 bytes (its kind, flags,
// tool, count and the six places of coordinates); its tool angle, its pitch
// or value, its literal text and any flag beyond its bits are kept in a side
// table, for the operations that have them. The list hands out whole
// Operation records, by value; the doubles are kept bit for bit, so that
// what goes out is what came in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace korvante {

struct Operation;
enum class Op : std::uint8_t;

class Operations {
public:
    Operations() = default;
    Operations(std::initializer_list<Operation> ops);

    void push_back(const Operation &op);
    // Puts op in the place of operation i.
    void set(std::size_t i, const Operation &op);
    void reserve(std::size_t n) { records_.reserve(n); }
    // Takes o's operations after these, o left empty.
    void append(Operations &&o);
    void swap(Operations &o) {
        records_.swap(o.records_);
        extras_.swap(o.extras_);
    }
    void clear() {
        records_.clear();
        extras_.clear();
    }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    Operation operator[](std::size_t i) const;
    // An operation's kind alone, without making its record whole.
    Op kind(std::size_t i) const { return static_cast<Op>(records_[i].op); }
    Operation back() const;
    // The compact records themselves, for the system's large-page advice.
    const void *data() const { return records_.data(); }
    std::size_t capacity_bytes() const { return records_.capacity() * sizeof(Record); }

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Operation;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Operation;
        const_iterator(const Operations *ops, std::size_t i) : ops_(ops), i_(i) {}
        Operation operator*() const;
        const_iterator &operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator &o) const { return i_ != o.i_; }

    private:
        const Operations *ops_;
        std::size_t i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, records_.size()}; }

    // An operation's compact record: 64 bytes.
    struct Record {
        std::uint8_t op;
        std::uint8_t flags;    // ccw, move_y, index, hit_off, hit_bit, angle given
        std::uint8_t selects;  // nibble_select (bits 0-1), hit_select (bits 2-4)
        std::uint8_t spare;
        std::int32_t tool;
        std::int32_t count;    // count or number
        std::uint32_t extra;   // 1 + its place in the side table; 0: none
        unsigned char places[6][8];  // x, y, and the four shared places, as stored
    };

private:
    // What few operations have.
    struct Extra {
        double angle;
        double pitch;  // or value
        std::string text;
        // Flags whose values do not fit their bits, whole.
        bool wide;
        std::int8_t index, hit_off, hit_bit, nibble_select, hit_select;
    };
    std::vector<Record> records_;
    std::vector<Extra> extras_;
};

}  // namespace korvante
