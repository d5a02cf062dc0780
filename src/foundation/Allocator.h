#pragma once

namespace quorvane {

// Tunes the C library's allocator for a program whose main thread must stay responsive while
// workers build and free large structures. Call first thing in main, before any thread starts.
void keepAllocatorResponsive();

} // namespace quorvane
