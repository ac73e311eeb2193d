#pragma once

// Work done by another user of the machine: a child process that drops to that user's ids first.
// Only root may do that; tests that need it skip when run by anyone else.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The unprivileged users the tests act as (nobody and a second id no account uses).
inline constexpr uid_t OtherUid = 65534;
inline constexpr uid_t ThirdUid = 64999;
// A group both share, as the operators' group of a shared data folder.
inline constexpr gid_t OperatorsGid = 64998;

[[nodiscard]] inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Runs body in a child with the given user and group ids (the group also as its only
// supplementary group); returns body's result, or 128 + the signal that ended the child, or 255
// when the ids could not be taken.
template <typename Body> int runAsUser(uid_t uid, gid_t gid, Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return 255;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
