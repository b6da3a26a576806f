#pragma once
// The OSC library's socket failure: opening, binding, connecting or closing a socket failed.
// Its text is the error's message; the error code stays with it for the catcher.
#include "fw/Exception.h"

#include <asio/error_code.hpp>

namespace ks::osc {

class Exception : public fw::Exception {
public:
    explicit Exception(const asio::error_code& error) : fw::Exception(error.message()), error(error) {}

    const asio::error_code& code() const { return error; }
    int value() const { return error.value(); }

private:
    asio::error_code error;
};

} // namespace ks::osc
