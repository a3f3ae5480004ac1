// A fresh host for every test: power-on state, messages kept quiet, and
// helpers to read the block buffer, the trace and the host's tables.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "korvante/korvante.h"

// A host table's int32 at a byte offset (the tables are byte arrays).
inline std::int32_t get_i32(const unsigned char *table, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, table + offset, 4);
    return v;
}
inline void put_i32(unsigned char *table, std::size_t offset, std::int32_t v) {
    std::memcpy(table + offset, &v, 4);
}

// A tool of the library: its number, shape code and sizes.
inline korvante::Tool tool(int number, int shape, double a, double b = 0, double c = 0,
                           double d = 0) {
    korvante::Tool t;
    t.number = number;
    t.shape = shape;
    t.sizes[0] = a;
    t.sizes[1] = b;
    t.sizes[2] = c;
    t.sizes[3] = d;
    return t;
}

// The lines of the trace (at any level) that start with prefix.
inline std::size_t count_calls(const std::string &prefix) {
    std::size_t n = 0;
    for (const auto &line : korvante::trace())
        if (line.rfind(prefix, 0) == 0) ++n;
    return n;
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { fresh_host(); }
    void TearDown() override { korvante::reset(); }
    // The host state of a fixture, over the power-on state.
    virtual void set_up_host() {}
    // Power-on state and the fixture's own: what every test starts from, and
    // each case of a table of cases.
    void fresh_host() {
        korvante::reset();
        korvante::set_message_stream(nullptr);
        set_up_host();
    }

    static std::string buffer() { return std::string(c_nc_buff); }
    static void trace_from_here() {
        korvante::clear_trace();
        korvante::set_trace(true);
    }
    static const std::vector<std::string> &calls() { return korvante::trace(); }
    // The trace lines at the outermost level only (the calls a hook made).
    static std::vector<std::string> top_calls() {
        std::vector<std::string> out;
        for (const auto &line : korvante::trace())
            if (line.rfind("  ", 0) != 0) out.push_back(line);
        return out;
    }
};

// The program of a whole job, posted by a fresh host.
inline std::string posted_program(const korvante::Job &job) {
    korvante::reset();
    korvante::set_message_stream(nullptr);
    korvante::install_job(job);
    EXPECT_EQ(korvante::post(), 0) << korvante::failure() << korvante::stop_reason();
    return korvante::nc_output();
}
