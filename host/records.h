// Readers of the host's records by byte offset. The records are the host's
// own layouts (several doubles sit at unaligned offsets): every field is
// copied out at its offset, never read through a cast pointer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace turretpost {

std::int32_t read_i32(const void *record, std::size_t offset);
double read_f64(const void *record, std::size_t offset);
unsigned read_u8(const void *record, std::size_t offset);
void write_i32(void *record, std::size_t offset, std::int32_t value);

}  // namespace turretpost
