#pragma once
// The questions the one-shot commands ask at a terminal, as the console asks
// them but without the BEL characters.

#include "core/output.h"

namespace zuv {

class bell_free_output final : public output {
public:
    explicit bell_free_output(output& to) : to_(to) {}
    void write(const char* data, std::size_t len) override {
        std::size_t start = 0;
        for (std::size_t i = 0; i < len; ++i) {
            if (data[i] != '\a') continue;
            if (i > start) to_.write(data + start, i - start);
            start = i + 1;
        }
        if (len > start) to_.write(data + start, len - start);
    }
    bool is_terminal() const override { return to_.is_terminal(); }

private:
    output& to_;
};

}  // namespace zuv
