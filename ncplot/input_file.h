// Reading ncplot's inputs whole, with a bound checked while they are read: a
// file or a pipe that never ends stops at the bound, in bounded memory, and
// is never taken for a shorter text.
#pragma once

#include <cstddef>
#include <string>

namespace ncplot {

// An NC program (also one on standard input, /dev/stdin): the longest text
// the reading takes.
constexpr std::size_t program_file_bound = 2147483647;
// The machine's dynamics: the bound of korvante's job and machine files.
constexpr std::size_t machine_file_bound = 1073741824;

// Reads the whole of a regular file or a pipe into *text. False with *why
// ("PATH: cannot open the file: REASON", "PATH: cannot read the file: REASON",
// "PATH: is a character device, not a file or a pipe", "PATH: holds more
// than N bytes") when it cannot be opened, is a folder or another kind of
// file, cannot be read, or holds more than bound bytes; *text is then empty.
bool read_input_file(const std::string &path, std::size_t bound, std::string *text,
                     std::string *why);

}  // namespace ncplot
