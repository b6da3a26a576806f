#include "osc/IoPoll.h"

namespace ks {

size_t pollIo(asio::io_context& io, size_t limit)
{
    // A context that ran out of work stops; sockets opened since then need it running again.
    if (io.stopped())
        io.restart();
    size_t ran = 0;
    while (ran < limit && io.poll_one() > 0)
        ++ran;
    return ran;
}

} // namespace ks
