#pragma once

// The program's own heap.
namespace Heap {

// Gives the pages the heap holds free back to the system: what threads and exchanges freed
// stays resident otherwise, scattered through the heaps. Any thread may call.
void trim();

} // namespace Heap
