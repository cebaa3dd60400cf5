#pragma once
// Operations return 0 or a count on success and a small negative code for
// each way they fail, printed at the place of failure. Every subsystem names
// its codes beside the operation that returns them, and lists each set once
// in a static_assert with codes_distinct, so a new failure cannot take an
// old one's value by accident. Two names share a value only where the
// console has always reported both failures under one code; the second
// name says so.

#include <initializer_list>

namespace zuv {

// Whether no two of codes are equal.
constexpr bool codes_distinct(std::initializer_list<int> codes) {
    for (const int* a = codes.begin(); a != codes.end(); ++a)
        for (const int* b = a + 1; b != codes.end(); ++b)
            if (*a == *b) return false;
    return true;
}

static_assert(codes_distinct({-1, -2, -3}) && !codes_distinct({-1, -2, -1}));

}  // namespace zuv
