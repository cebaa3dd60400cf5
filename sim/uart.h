#pragma once
// What a UART at one rate makes of 8N1 frames sent at another: the operator's
// most common fault, a wrong rate, as a real line shows it. Deterministic, so
// a test can say which bytes come out.
//
// The sender puts its frames on the line back to back from time 0: a start
// bit (low), 8 data bits from the lowest, a stop bit (high); the line is high
// before and after. The receiver waits for a falling edge, samples the start
// bit in its middle (a high there is a glitch: it waits for the next edge
// after that sample), then the 8 data bits and the stop bit, each in its
// middle at its own rate. A stop bit that reads low is a framing error; the
// byte is kept all the same, as the host's drivers keep it (a Linux port
// without INPCK, a Windows port without an error character) and as the
// device's firmware takes it. After the stop-bit sample it waits for the
// next falling edge.

#include <string_view>
#include <vector>

#include "sim_time.h"

namespace zuvsim {

struct received_byte {
    char byte;
    bool framing_error;
    duration at;  // when the receiver has it (its stop-bit sample), from the first start bit
};

// The bytes a receiver at receiver_rate takes from sent at sender_rate; both
// rates positive.
std::vector<received_byte> resample(std::string_view sent, long sender_rate, long receiver_rate);

}  // namespace zuvsim
