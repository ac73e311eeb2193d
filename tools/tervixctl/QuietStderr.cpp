/*
 * The constructor keeps a duplicate of descriptor 2 and points 2 at the null device; the
 * destructor copies the duplicate back and closes it.
 */
#include "tervixctl/QuietStderr.h"

#include <cstdio>
#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

QuietStderr::QuietStderr() {
    // Text written before this object existed leaves for the old target first.
    std::fflush(stderr);
#if defined(_WIN32)
    const int nothing = _open("NUL", _O_WRONLY);
    if (nothing < 0)
        return;
    m_saved = _dup(2);
    if (m_saved >= 0)
        _dup2(nothing, 2);
    _close(nothing);
#else
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing < 0)
        return;
    m_saved = ::dup(2);
    if (m_saved >= 0)
        ::dup2(nothing, 2);
    ::close(nothing);
#endif
}

QuietStderr::~QuietStderr() {
    if (m_saved < 0)
        return;
    std::fflush(stderr);
#if defined(_WIN32)
    _dup2(m_saved, 2);
    _close(m_saved);
#else
    ::dup2(m_saved, 2);
    ::close(m_saved);
#endif
}
