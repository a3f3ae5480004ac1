// The tests run inside the stand-in host: the plug-in is loaded once, through
// dlopen and its export, exactly as the command line loads it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "korvante/korvante.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string why;
    if (!korvante::load_plugin(TURRETPOST_PLUGIN_PATH, &why)) {
        std::fprintf(stderr, "cannot load the plug-in %s: %s\n", TURRETPOST_PLUGIN_PATH, why.c_str());
        return 2;
    }
    return RUN_ALL_TESTS();
}
