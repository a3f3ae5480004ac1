/*
 * Packs operations into fixed-size records on the way in and rebuilds them on the way out.
 * push_back is the one place that encodes: the constructor and set go through it. operator[] is
 * its mirror, and back and the iterator read through it, so a change to the bit layout must be
 * made in both. Records refer to side entries by number, which is why set and append take care to
 * keep those numbers right.
 */
#include "korvante/operations.h"

#include "korvante/job.h"

namespace korvante {

static_assert(sizeof(Operations::Record) == 64, "an operation's record is 64 bytes");

namespace {

// Looks at bytes, not values: -0.0 equals 0 but has its sign bit set, so it counts as non-zero and
// is kept.
bool all_zero(const void *p, std::size_t n) {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// Whether a flag's value fits its bits.
bool fits(int v, int bits) { return v >= 0 && v < (1 << bits); }

}  // namespace

Operations::Operations(std::initializer_list<Operation> ops) {
    records_.reserve(ops.size());
    for (const Operation &op : ops) push_back(op);
}

void Operations::push_back(const Operation &op) {
    Record r;
    r.op = static_cast<std::uint8_t>(op.op);
    // All five flags must fit, or none is packed: they are then stored whole in the side entry.
    // With ccw, index 1 and angle_given, flags is 1 + 4 + 32 = 37; nibble_select 3 and hit_select
    // 5 make selects 3 + 20 = 23.
    const bool narrow = fits(op.index, 1) && fits(op.hit_off, 1) && fits(op.hit_bit, 1) &&
                        fits(op.nibble_select, 2) && fits(op.hit_select, 3);
    r.flags = static_cast<std::uint8_t>((op.ccw ? 1 : 0) | (op.move_y ? 2 : 0) | (op.angle_given ? 32 : 0) |
                                        (narrow ? (op.index << 2) | (op.hit_off << 3) |
                                                      (op.hit_bit << 4)
                                                : 0));
    r.selects = narrow ? static_cast<std::uint8_t>(op.nibble_select | (op.hit_select << 2)) : 0;
    r.spare = 0;
    r.tool = op.tool;
    r.count = op.count;
    std::memcpy(r.places[0], &op.x, 8);
    std::memcpy(r.places[1], &op.y, 8);
    std::memcpy(r.places[2], &op.ex, 8);
    std::memcpy(r.places[3], &op.ey, 8);
    std::memcpy(r.places[4], &op.cx, 8);
    std::memcpy(r.places[5], &op.cy, 8);
    r.extra = 0;
    if (!narrow || !all_zero(&op.angle, 8) || !all_zero(&op.pitch, 8) || !op.text.empty()) {
        extras_.push_back(Extra{op.angle, op.pitch, op.text, !narrow, op.index, op.hit_off,
                                op.hit_bit, op.nibble_select, op.hit_select});
        r.extra = static_cast<std::uint32_t>(extras_.size());
    }
    records_.push_back(r);
}

// i must be below size(). If the new operation needs no side entry, an old one stays in extras_
// unreferenced, since erasing it would shift the numbers other records hold.
void Operations::set(std::size_t i, const Operation &op) {
    Operations one;
    one.push_back(op);
    Record r = one.records_[0];
    if (r.extra) {
        // Its side values in the place of the old ones, or after the others.
        if (records_[i].extra) {
            r.extra = records_[i].extra;
            extras_[r.extra - 1] = std::move(one.extras_[0]);
        } else {
            extras_.push_back(std::move(one.extras_[0]));
            r.extra = static_cast<std::uint32_t>(extras_.size());
        }
    }
    records_[i] = r;
}

Operation Operations::operator[](std::size_t i) const {
    const Record &r = records_[i];
    Operation op;
    op.op = static_cast<Op>(r.op);
    op.ccw = r.flags & 1;
    op.move_y = (r.flags & 2) != 0;
    op.angle_given = (r.flags & 32) != 0;
    op.index = static_cast<std::int8_t>((r.flags >> 2) & 1);
    op.hit_off = static_cast<std::int8_t>((r.flags >> 3) & 1);
    op.hit_bit = static_cast<std::int8_t>((r.flags >> 4) & 1);
    op.nibble_select = static_cast<std::int8_t>(r.selects & 3);
    op.hit_select = static_cast<std::int8_t>((r.selects >> 2) & 7);
    op.tool = r.tool;
    op.count = r.count;
    std::memcpy(&op.x, r.places[0], 8);
    std::memcpy(&op.y, r.places[1], 8);
    std::memcpy(&op.ex, r.places[2], 8);
    std::memcpy(&op.ey, r.places[3], 8);
    std::memcpy(&op.cx, r.places[4], 8);
    std::memcpy(&op.cy, r.places[5], 8);
    // Without a side entry, angle, pitch and text stay as a new Operation has them, so those
    // defaults must be the zeros and empty text that push_back leaves out.
    if (r.extra) {
        const Extra &e = extras_[r.extra - 1];
        op.angle = e.angle;
        op.pitch = e.pitch;
        op.text = e.text;
        if (e.wide) {
            op.index = e.index;
            op.hit_off = e.hit_off;
            op.hit_bit = e.hit_bit;
            op.nibble_select = e.nibble_select;
            op.hit_select = e.hit_select;
        }
    }
    return op;
}

// o must be another list, because records_ grows while o's records are being read.
void Operations::append(Operations &&o) {
    // Taken before any entry moves over: with 3 entries here, o's number 2 becomes 5.
    const std::uint32_t base = static_cast<std::uint32_t>(extras_.size());
    for (Record r : o.records_) {
        if (r.extra) r.extra += base;
        records_.push_back(r);
    }
    for (Extra &e : o.extras_) extras_.push_back(std::move(e));
    o.clear();
}

// The list must not be empty, or the index wraps round.
Operation Operations::back() const { return (*this)[records_.size() - 1]; }
Operation Operations::const_iterator::operator*() const { return (*ops_)[i_]; }

}  // namespace korvante
