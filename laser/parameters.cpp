// The laser's parameters, reset: the first word of the host's parameter
// record keeps only bits 11 and 31; the laser word of aaa_ps1
// (host/records.h) becomes 0.
#include <cstdint>
#include <cstring>

#include "plugin/hooks.h"

namespace turretpost {

void TP_CDECL pp_la_parms(void *record) {
    write_i32(aaa_ps1, host_records::parameters::laser_word, 0);
    std::uint32_t word;
    std::memcpy(&word, record, sizeof word);
    word &= ~0x000000FFu;  // bits 0-7
    word &= ~0x00000700u;  // bits 8-10
    word &= ~0x7FFFF000u;  // bits 12-30
    std::memcpy(record, &word, sizeof word);
}

}  // namespace turretpost
