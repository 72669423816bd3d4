#pragma once

#include <mutex>

// One value and its own lock, shared by reference between threads. It has no operations:
// take `lock`, read or write `v`, release `lock`; readers copy the value out.
template <typename T> struct Locked {
    explicit Locked(T initial = T()) : v(std::move(initial)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    std::mutex lock;
    T v;
};
