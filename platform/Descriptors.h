#pragma once

#include <optional>

// The process's table of descriptors. Where a descriptor cannot be had, some of the libraries
// the program stands on do not fail but end it or hang: GLib aborts a thread that starts
// without one for its event loop's wakeup, and libxcb waits for ever for a reply whose
// descriptor it could not receive (the window's shared memory, as it is resized). So what grows
// with the network, connection attempts and name lookups, stops short of the last `reserve()`
// descriptors, which are left to the threads, children, files and the window.
namespace Descriptors {

// Raises the soft limit to the hard one, but not past `ceiling`; never lowers it. Before any
// thread starts; children inherit it.
void raiseLimit(int ceiling = 4096);
// The soft limit now.
int limit();
// How many more this process may open now; 0 when not even one is left to count them with.
int left();
// Kept for everything but attempts and lookups: a quarter of the limit, at least 64.
int reserve();

// Room for descriptors beyond the reserve, held until the claim ends: while it is held, they
// count as open, so that claims made at once on many threads never share the same room.
class Claim {
public:
    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&& other) noexcept;
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

private:
    friend std::optional<Claim> claim(int count);
    explicit Claim(int count) : count(count) {}
    int count;
};

// Room for `count` more beyond the reserve, or none when they would reach into it.
std::optional<Claim> claim(int count = 1);

} // namespace Descriptors
