// Items of a read or write statement: what a transfer hands to the record layer.
// An item is a typed address with an element length and an element count, so an array
// (400 reals, 50 texts of 8 characters) is one transfer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "recio/Text.h"

namespace recio {

enum class ItemKind : uint8_t {
    Chars,   // characters (or raw bytes in an unformatted record), elem_len bytes each
    Int16,   // 16-bit signed integers
    Int32,   // 32-bit signed integers
    Real32,  // IEEE single precision reals
};

struct Item {
    ItemKind kind;
    void* ptr;         // for output items the layer only reads through it
    int32_t elem_len;  // bytes per element (Chars: the text length; numbers: 2 or 4)
    int32_t count;     // number of elements
};

// Output items (values the layer only reads).
inline Item item(std::string_view s) {
    return {ItemKind::Chars, const_cast<char*>(s.data()), static_cast<int32_t>(s.size()), 1};
}
inline Item item(const char* s) {
    return item(std::string_view(s));
}
template <std::size_t N>
Item item(const Text<N>& t) {
    return item(t.view());
}
inline Item item(const int16_t& v) {
    return {ItemKind::Int16, const_cast<int16_t*>(&v), 2, 1};
}
inline Item item(const int32_t& v) {
    return {ItemKind::Int32, const_cast<int32_t*>(&v), 4, 1};
}
inline Item item(const float& v) {
    return {ItemKind::Real32, const_cast<float*>(&v), 4, 1};
}
inline Item item(const Item& i) {
    return i;
}

// Input items (the layer stores through them).
template <std::size_t N>
Item into(Text<N>& t) {
    return {ItemKind::Chars, t.data(), static_cast<int32_t>(N), 1};
}
inline Item into(int16_t& v) {
    return {ItemKind::Int16, &v, 2, 1};
}
inline Item into(int32_t& v) {
    return {ItemKind::Int32, &v, 4, 1};
}
inline Item into(float& v) {
    return {ItemKind::Real32, &v, 4, 1};
}
inline Item into(const Item& i) {
    return i;
}

// Arrays and raw byte fields, for either direction.
inline Item chars(char* p, int32_t len) {
    return {ItemKind::Chars, p, len, 1};
}
inline Item bytes(void* p, int32_t len) {
    return {ItemKind::Chars, p, len, 1};
}
template <std::size_t N>
Item bytes(std::array<std::byte, N>& a) {
    return {ItemKind::Chars, a.data(), static_cast<int32_t>(N), 1};
}
inline Item array(int16_t* p, int32_t count) {
    return {ItemKind::Int16, p, 2, count};
}
inline Item array(int32_t* p, int32_t count) {
    return {ItemKind::Int32, p, 4, count};
}
inline Item array(float* p, int32_t count) {
    return {ItemKind::Real32, p, 4, count};
}
template <std::size_t N>
Item array(Text<N>* p, int32_t count) {
    return {ItemKind::Chars, p->data(), static_cast<int32_t>(N), count};
}

}  // namespace recio
