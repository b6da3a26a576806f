#pragma once
// The frame loop's turn of the application's I/O context: completions that are ready run on the
// calling thread, never waiting for more. At most `limit` run per call, so that a flood of work
// cannot hold a frame; the rest waits for the next frame. (The OSC receiver reads its socket on a
// thread of its own and hands over one completion per batch of messages.)
#include <asio/io_context.hpp>

#include <cstddef>

namespace ks {

inline constexpr size_t maxIoHandlersPerFrame = 1000;

// The number of completions run.
size_t pollIo(asio::io_context& io, size_t limit = maxIoHandlersPerFrame);

} // namespace ks
