// Scans over runs of bytes of one class (see lexical_rules.h), 16 bytes at a time where the machine
// can: values, arrays and names are most of the bytes of a typical document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lexical_rules.h"

namespace quarl_detail {

// The first byte of [p, end) that is one of `stops` (the bytes of the class `stop_kind`), or the
// end. Values and arrays are most of the bytes of a typical document, so whole blocks of 16 are
// tested at once.
template <std::size_t N>
inline const char* skip_to_stop(const char* p, const char* end, [[maybe_unused]] const char (&stops)[N],
                                unsigned char stop_kind) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i found = _mm_setzero_si128();
        for (char stop : stops) {
            found = _mm_or_si128(found, _mm_cmpeq_epi8(block, _mm_set1_epi8(stop)));
        }
        if (int mask = _mm_movemask_epi8(found)) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    while (p < end && !has_class(*p, stop_kind)) {
        ++p;
    }
    return p;
}

// The first byte of [p, end) that is not a blank or tab (nor a carriage return, when `with_return`),
// or the end. Indentation is mostly runs of spaces: eight bytes are tested at once. (Readers scan
// with local pointers: a byte read through a member pointer could, as far as the compiler knows,
// alias that very pointer, which would cost a store and a load per byte.)
inline const char* skip_blanks(const char* p, const char* end, bool with_return) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (std::uint64_t other = word ^ 0x2020202020202020u) {
            p += __builtin_ctzll(other) / 8;
            break;
        }
    }
#endif
    while (p < end && (*p == ' ' || *p == '\t' || (with_return && *p == '\r'))) {
        ++p;
    }
    return p;
}

// The first byte of [p, end) that is not a byte of an identifier, or the end.
inline const char* skip_name(const char* p, const char* end) {
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A letter, lower-cased, is at most 25 past 'a'; a digit at most 9 past '0' (unsigned).
        __m128i letter = _mm_sub_epi8(_mm_or_si128(block, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
        __m128i digit = _mm_sub_epi8(block, _mm_set1_epi8('0'));
        __m128i name = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(25)), letter),
                                    _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit));
        for (char extra : kNameExtras) {
            name = _mm_or_si128(name, _mm_cmpeq_epi8(block, _mm_set1_epi8(extra)));
        }
        if (int mask = ~_mm_movemask_epi8(name) & 0xffff) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    while (p < end && has_class(*p, kNameChar)) {
        ++p;
    }
    return p;
}

}  // namespace quarl_detail
