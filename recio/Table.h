// Fixed-capacity tables indexed as the rules index them: Table<T, 1, 80> is indexed 1..80,
// Table<T, 0, 20> 0..20; Table2<T, N1, N2> is indexed (1..N1, 1..N2) with the first index
// varying fastest. The index range is asserted in debug builds.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>

namespace recio {

template <class T, int Lo, int Hi>
struct Table {
    static_assert(Hi >= Lo);
    static constexpr int lo = Lo;
    static constexpr int hi = Hi;
    std::array<T, static_cast<std::size_t>(Hi - Lo + 1)> v{};

    constexpr T& operator()(int i) {
        assert(i >= Lo && i <= Hi);
        return v[static_cast<std::size_t>(i - Lo)];
    }
    constexpr const T& operator()(int i) const {
        assert(i >= Lo && i <= Hi);
        return v[static_cast<std::size_t>(i - Lo)];
    }
    static constexpr bool in_range(int i) { return i >= Lo && i <= Hi; }
    // Address of entry i, for bulk transfers of consecutive entries.
    constexpr T* at(int i) { return &(*this)(i); }
};

template <class T, int N1, int N2>
struct Table2 {
    static constexpr int n1 = N1;
    static constexpr int n2 = N2;
    std::array<T, static_cast<std::size_t>(N1) * N2> v{};

    constexpr T& operator()(int i, int j) {
        assert(i >= 1 && i <= N1 && j >= 1 && j <= N2);
        return v[static_cast<std::size_t>(j - 1) * N1 + static_cast<std::size_t>(i - 1)];
    }
    constexpr const T& operator()(int i, int j) const {
        assert(i >= 1 && i <= N1 && j >= 1 && j <= N2);
        return v[static_cast<std::size_t>(j - 1) * N1 + static_cast<std::size_t>(i - 1)];
    }
    // Address of column j (entries (1..N1, j) are consecutive).
    constexpr T* column(int j) { return &(*this)(1, j); }
};

}  // namespace recio
