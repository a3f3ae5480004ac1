// The host's records, each layout named once: the byte offset of every field
// that the plug-in reads or writes and that the stand-in host fills, both
// sides using these names. The records are the host's own layouts (several
// doubles sit at unaligned offsets): every field is copied in or out at its
// offset with memcpy, never read through a cast pointer.
//
// The readers below are the plug-in's (host/records.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace host_records {

// The path record of a hit, cut or nibbling (pp_cut, pp_nibble_l,
// pp_nibble_c, pp_nibble_a, gen_nc_hit).
namespace path {
constexpr std::size_t size = 320;           // as long as the hooks may read
constexpr std::size_t select = 21;          // u8: bits 0-1 nibble select, bits 2-4 hit select
constexpr std::size_t hit_bit = 22;         // u8: bit 6
constexpr std::size_t tool = 28;            // i32: the tool number
constexpr std::size_t index_flag = 32;      // i32: the tool can be indexed
constexpr std::size_t cut_length = 84;      // f64: the X length of a cut (G86)
constexpr std::size_t cut_count = 100;      // i32: the hits of a cut
constexpr std::size_t arc_direction = 120;  // i32: 1 counter-clockwise (G3), else clockwise
constexpr std::size_t line_pitch = 232;     // f64: the pitch of a nibbled line
constexpr std::size_t arc_pitch = 292;      // f64: the pitch of a nibbled circle or arc
}  // namespace path

// The sheet operation record (pp_sheet_nc, pp_sheet_feedrate, pp_sheet_dwell,
// pp_sheet_reposition): the operation's data from byte 60.
namespace sheet {
constexpr std::size_t size = 96;           // the shortest the host hands over
constexpr std::size_t data = 60;           // nc: the NUL-terminated text; speed, dwell: f64
constexpr std::size_t reposition_x = 60;   // f64: where the cycle starts
constexpr std::size_t reposition_y = 68;   // f64
constexpr std::size_t shift = 76;          // f64: the clamps' shift in X
constexpr std::size_t y_offset = 84;       // f64: the sheet's offset in Y
}  // namespace sheet

// The station table c_tool_stations: the count, then station records.
namespace station_table {
constexpr std::size_t count = 0;            // i32
constexpr std::size_t first_record = 12;
constexpr std::size_t record_size = 664;
constexpr std::size_t records_max = 128;
constexpr std::size_t size = first_record + record_size * records_max;
// In a station record:
constexpr std::size_t tool = 0;             // i32: the tool number
constexpr std::size_t station = 4;          // i32: the turret station
constexpr std::size_t record(std::size_t i) { return first_record + record_size * i; }
}  // namespace station_table

// The tool-change log c_tool_changes: counts, then entries of station and block.
namespace tool_changes {
constexpr std::size_t count = 0;            // i32: entries written
constexpr std::size_t capacity = 4;         // i32: entries the host has room for
constexpr std::size_t main_count = 8;       // i32: tool changes of the main program
constexpr std::size_t first_entry = 12;
constexpr std::size_t entry_size = 8;
constexpr std::size_t entries_max = 4096;
constexpr std::size_t size = first_entry + entry_size * entries_max;
// In an entry:
constexpr std::size_t station = 0;          // i32
constexpr std::size_t block = 4;            // i32: the block of the change
constexpr std::size_t entry(std::size_t i) { return first_entry + entry_size * i; }
}  // namespace tool_changes

// A tool record of the tool library (find_tool_p).
namespace tool {
constexpr std::size_t size = 64;
constexpr std::size_t shape = 4;            // i32: the shape code, 0 to 15
constexpr std::size_t sizes = 24;           // four f64, 8 bytes apart (shape 15: an i32)
constexpr std::size_t size_step = 8;
}  // namespace tool

// The host's parameter object aaa_ps1.
namespace parameters {
constexpr std::size_t laser_word = 8;       // i32: set to 0 by pp_la_parms
}  // namespace parameters

}  // namespace host_records

namespace turretpost {

std::int32_t read_i32(const void *record, std::size_t offset);
double read_f64(const void *record, std::size_t offset);
unsigned read_u8(const void *record, std::size_t offset);
void write_i32(void *record, std::size_t offset, std::int32_t value);

}  // namespace turretpost
