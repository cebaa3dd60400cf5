// The device's side of a pseudo-terminal held by the test, its other side
// published as COM1 in a private port map (tests/lib/pty_line.h), and a
// console whose link opens it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pty_line.h"
#include "serial/port.h"
#include "test_state.h"

namespace zuv::testing {

class pty_device_test : public ::testing::Test {
protected:
    void TearDown() override { close_port(con.st().link); }

    void device_sends(std::string_view bytes) { ASSERT_TRUE(line_.send(bytes)); }
    // Everything the host has written that the device has not read yet.
    std::string device_reads() { return line_.receive(); }
    // TIOCEXCL as a newcomer to the port finds it.
    int exclusive_flag() { return line_.exclusive_flag(); }

    pty_line line_;
    console_fixture con;
};

}  // namespace zuv::testing
