#pragma once
// The silent abort: ends the current user action with no further message.
// Rules throw it after showing their own box; the boundary of every user
// action (the event dispatch of the form toolkit) catches it and carries on.

#include <exception>

namespace tdv {

class SilentAbort : public std::exception {
public:
    const char *what() const noexcept override { return "operation aborted"; }
};

// Throws SilentAbort.
[[noreturn]] inline void abortSilently()
{
    throw SilentAbort();
}

} // namespace tdv
