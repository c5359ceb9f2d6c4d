// Read before anything else in every source of the library (optimised g++ 12
// builds): the standard string classes, parsed with two warnings off inside
// the standard library's own files alone.
//
// g++ 12, optimising, reports `"text" + std::move(s)` (operator+ inserting at
// the front of a temporary string) as a copy of more than half the address
// space: -Wstringop-overflow ("bound between 9223372036854775809 and
// 18446744073709551615") or, with that one off, -Warray-bounds ("pointer
// overflow ... size [-9223372036854775807, -1]"). Its range analysis loses
// the string's size across the inlined insert; every report points into
// char_traits.h. The pragmas hold only for the lines of these standard
// headers (a report inside the system's own code keeps both warnings), and
// only for that compiler.
#pragma once
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Warray-bounds"
#include <string>
#include <string_view>
#pragma GCC diagnostic pop
#endif
