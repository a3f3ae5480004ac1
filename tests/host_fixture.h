// A fresh host for every test: power-on state, messages kept quiet, and
// helpers to read the block buffer and the trace.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "korvante/korvante.h"

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        korvante::reset();
        korvante::set_message_stream(nullptr);
    }
    void TearDown() override { korvante::reset(); }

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
