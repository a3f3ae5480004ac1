// The hook slots as the loader sees them (korvante/slots.cpp).
#pragma once

#include <string>

namespace korvante {

// After the export has run: true when every slot holds a hook; otherwise
// false, with the first empty slot named in *why.
bool check_slots(std::string *why);
// Every slot emptied (the plug-in is gone: nothing may call into it).
void clear_slots();

}  // namespace korvante
