/*
 * Copies single fields between a host record's raw bytes and typed values in native byte order;
 * the caller must keep offset plus field width inside the record.
 */
#include "host/records.h"

#include <cstring>

namespace turretpost {

std::int32_t read_i32(const void *record, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, static_cast<const unsigned char *>(record) + offset, sizeof v);
    return v;
}

double read_f64(const void *record, std::size_t offset) {
    double v;
    std::memcpy(&v, static_cast<const unsigned char *>(record) + offset, sizeof v);
    return v;
}

unsigned read_u8(const void *record, std::size_t offset) {
    // The unsigned byte widens without sign, so 0x80 gives 128 and not -128.
    return static_cast<const unsigned char *>(record)[offset];
}

void write_i32(void *record, std::size_t offset, std::int32_t value) {
    std::memcpy(static_cast<unsigned char *>(record) + offset, &value, sizeof value);
}

}  // namespace turretpost
