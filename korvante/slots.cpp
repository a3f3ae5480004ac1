// The 44 hook slots by name, in the order of the hook table (host/host_names.h).
#include "korvante/internal.h"
#include "korvante/slots.h"

namespace korvante {

const std::vector<std::string> &slot_names() {
    static const std::vector<std::string> names = {
#define TP_SLOT(type, name) #name,
#include "host/host_names.h"
    };
    return names;
}

void *slot_value(std::size_t i) {
    void *values[] = {
#define TP_SLOT(type, name) reinterpret_cast<void *>(name),
#include "host/host_names.h"
    };
    return i < sizeof values / sizeof values[0] ? values[i] : nullptr;
}

void clear_slots() {
#define TP_SLOT(type, name) name = nullptr;
#include "host/host_names.h"
}

// After the export has run: every slot must hold a hook.
bool check_slots(std::string *why) {
    for (std::size_t i = 0; i < slot_names().size(); ++i) {
        if (!slot_value(i)) {
            if (why) *why = "the plug-in left the hook slot " + slot_names()[i] + " empty";
            return false;
        }
    }
    return true;
}

}  // namespace korvante
