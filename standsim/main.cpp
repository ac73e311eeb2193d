// standsim: a stand on a pseudo-terminal. Prints the terminal's path on its first line of output,
// then serves the stand protocol until killed, or until standard input ends (unless --no-stdin).
#include "standsim/StandSim.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An empty string means the option was not given; a pace of 0 means answers are not slowed down.
struct Options {
    std::string link;
    std::string state;
    std::string socket;
    uint32_t pace = 0;
    bool cycles = false;
    uint32_t seed = 1;
    bool readStdin = true;
    std::string fault;
};

// serveLines passes the control lines on to StandSim::Control, except quit, which it handles
// itself because it ends the program and not just the stand.
constexpr const char* Usage =
    "usage: standsim [options]\n"
    "  --link PATH            put a symbolic link to the terminal at PATH (e.g. a ttyS0 for a device template);\n"
    "                         its folder must exist, and a live link of another simulator is not replaced\n"
    "  --state FILE           keep EPROM and FLASH in FILE across runs\n"
    "  --pace[=BAUD]          answer at the wire time of BAUD, 8N1 (default 115200)\n"
    "  --cycles[=SEED]        play realistic board cycles on status polls\n"
    "  --fault NAME[:COUNT]   start with a fault: drop, checksum, short, delay, silent, garbage,\n"
    "                         shifted (noise ahead that passes the sum), trailing (noise behind)\n"
    "  --control-socket PATH  also take control lines on a local socket at PATH, one connection at a time\n"
    "  --no-stdin             take no control lines on standard input; run until killed\n"
    "Control lines (stdin or socket), one reply line each:\n"
    "  status state=N ua=N ma=N stage=N bits=N bits2=N serial=YY-NNNNN events=N [repeat=N]\n"
    "  clear | eprom ADDR [COUNT] | flash ADDR [COUNT] | set-eprom ADDR BYTE... | set-flash ADDR BYTE...\n"
    "  fault none|drop|checksum|short|delay|silent|garbage|shifted|trailing [COUNT] [DELAY_MS] [after=N]\n"
    "  pace BAUD|off | ident VERSION\n"
    "  board none | board valid|invalid YY-NNNNN STAND | serial-results CODE... | cycles on|off [SEED]\n"
    "  climb UA|off (each board of the cycles tests UA µA higher than the one before)\n"
    "  stats | save | quit\n";

bool parseNumber(const std::string& text, uint32_t& value) {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    // An empty text has to be refused by hand, since strtoul reads it as 0 with nothing left over.
    // errno catches what overflows unsigned long, and the comparison catches 4294967296 where that
    // type has 64 bits. On failure value is left alone.
    if (text.empty() || *end != '\0' || errno != 0 || v > 0xFFFFFFFFul)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument and moves i past it, so the loop does not read it as an
        // option. It fails when the option is the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--link") {
            if (!value(o.link))
                return false;
        } else if (arg == "--state") {
            if (!value(o.state))
                return false;
        } else if (arg == "--control-socket") {
            if (!value(o.socket))
                return false;
        } else if (arg == "--fault") {
            if (!value(o.fault))
                return false;
        } else if (arg == "--pace") {
            // The bare option does not look at the next argument: in "--pace 9600" the 9600 is
            // then an unknown argument and the whole command line is refused. A speed has to be
            // joined on with "=".
            o.pace = 115200;
        } else if (arg.rfind("--pace=", 0) == 0) {
            if (!parseNumber(arg.substr(7), o.pace))
                return false;
        } else if (arg == "--cycles") {
            o.cycles = true;
        } else if (arg.rfind("--cycles=", 0) == 0) {
            o.cycles = true;
            if (!parseNumber(arg.substr(9), o.seed))
                return false;
        } else if (arg == "--no-stdin") {
            o.readStdin = false;
        } else {
            return false;
        }
    }
    return true;
}

// The link goes in beside a temporary name and is renamed into place. An existing file that is
// not a symbolic link is never replaced, nor a link to a terminal that still exists: a simulator's
// terminal disappears when the simulator ends, so a live target is another simulator (or a real
// port) that the station may be using. Only a link left dangling by a run that died is replaced.
// Missing folders are not created: a mistyped path is an error, not a new tree.
bool placeLink(const std::string& target, const std::string& link) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(link);
    // symlink_status describes the link itself, while status in the second test follows it. A
    // dangling link is therefore a symlink here but does not exist there, and so passes both
    // tests. A path with nothing at it passes as well.
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::exists(status) && !fs::is_symlink(status)) {
        std::fprintf(stderr, "standsim: %s exists and is not a symbolic link; not replaced\n", link.c_str());
        return false;
    }
    if (fs::is_symlink(status) && fs::exists(fs::status(path, error))) {
        std::fprintf(stderr, "standsim: %s links to %s, which is in use (another standsim?); not replaced\n",
                     link.c_str(), fs::read_symlink(path, error).c_str());
        return false;
    }
    const fs::path temporary = path.string() + ".standsim";
    // create_symlink fails on a name that is taken, so a temporary link left by an earlier run has
    // to go first. Whether there was one does not matter, hence the cleared error.
    fs::remove(temporary, error);
    error.clear();
    fs::create_symlink(target, temporary, error);
    if (!error)
        fs::rename(temporary, path, error);
    if (error) {
        // Printed before the clean-up, because remove overwrites error.
        std::fprintf(stderr, "standsim: cannot link %s: %s\n", link.c_str(), error.message().c_str());
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

// The link is removed only while it still points to our own terminal, so one that has since been
// put there for another terminal stays. Without --link the path is empty, is no symbolic link, and
// nothing happens.
void removeLink(const std::string& target, const std::string& link) {
    std::error_code error;
    if (std::filesystem::is_symlink(link, error) && std::filesystem::read_symlink(link, error) == target)
        std::filesystem::remove(link, error);
}

int openControlSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit with its closing zero, which the memcpy below copies too; a longer one is
    // refused rather than cut off.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat info {};
    // bind fails if the name exists, so a socket file left from an earlier run is removed. Any
    // other kind of file is kept, and bind then reports the failure.
    if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Owner only: the channel can rewrite the stand's memories.
    const mode_t old = ::umask(0077);
    // The socket file gets its permissions in bind, so the mask has to be set around this call.
    // The mask belongs to the whole process and is put back straight away, whether bind worked or
    // not.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads what is there and answers every whole line; false at end of input or on "quit".
bool serveLines(StandSim& sim, int in, int out, std::string& pending, bool& quit) {
    char buffer[1024];
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    // A read of 0 is the end of input. An interrupted or empty read is no end, so the caller keeps
    // the descriptor and polls again.
    if (n <= 0)
        return n < 0 && (errno == EINTR || errno == EAGAIN);
    pending.append(buffer, static_cast<std::size_t>(n));
    // One read may hold several lines or part of one. After "pace 96" nothing is served; when "00"
    // and a line end follow, the line is "pace 9600". Each input needs its own pending string, or
    // two senders' halves would be joined.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (line == "quit") {
            // Gives no reply, and lines behind it in pending are not served.
            quit = true;
            return false;
        }
        const std::string reply = sim.Control(line) + "\n";
        (void)!::write(out, reply.data(), reply.size());
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    // Help is recognised only as the sole argument and goes to standard output with exit code 0.
    // Next to other options it is an unknown argument, which prints the same text to standard
    // error and exits with 2.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (!parseOptions(argc, argv, options)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    // Signals arrive through a descriptor, so an interrupted run still saves and unlinks.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Blocked before Start, because a new thread inherits the mask. Otherwise the stand's thread
    // could receive the signal and end the process without the save and the clean-up.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    // Writing a reply to a controller that has already gone must fail with an error, not kill the
    // simulator.
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);

    // Started in the background with input from /dev/null: there are no control lines to wait for.
    struct stat input {};
    if (::fstat(STDIN_FILENO, &input) == 0 && S_ISCHR(input.st_mode) && !::isatty(STDIN_FILENO))
        options.readStdin = false;

    StandModel model;
    // A state file that does not exist yet is fine and leaves a fresh stand. One that exists but
    // cannot be loaded ends the run, so that a later save does not overwrite it.
    if (!options.state.empty() && std::filesystem::exists(options.state) && !model.LoadState(options.state)) {
        std::fprintf(stderr, "standsim: cannot read state file %s\n", options.state.c_str());
        return 1;
    }
    model.SetCycles(options.cycles, options.seed);
    // The model moves into the stand here; from now on it is reached only through sim.
    StandSim sim(std::move(model));
    if (!sim.CreatePty()) {
        std::fprintf(stderr, "standsim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    sim.SetPace(options.pace);
    if (!options.state.empty())
        sim.SetStateFile(options.state);
    if (!options.fault.empty()) {
        const std::size_t colon = options.fault.find(':');
        // Rewritten as a control line, so "drop:3" becomes "fault drop 3" and Control judges it
        // like one typed in. This comes before Start, so the fault is in place for the first
        // request.
        const std::string line = "fault " + options.fault.substr(0, colon) +
                                 (colon == std::string::npos ? "" : " " + options.fault.substr(colon + 1));
        const std::string reply = sim.Control(line);
        if (reply != "ok") {
            std::fprintf(stderr, "standsim: %s\n", reply.c_str());
            return 2;
        }
    }
    if (!options.link.empty() && !placeLink(sim.SlavePath(), options.link))
        return 1;
    int listenFd = -1;
    if (!options.socket.empty() && (listenFd = openControlSocket(options.socket)) < 0) {
        std::fprintf(stderr, "standsim: cannot listen on %s\n", options.socket.c_str());
        // The link is already in place at this point and has to be taken back.
        removeLink(sim.SlavePath(), options.link);
        return 1;
    }
    if (!sim.Start()) {
        std::fprintf(stderr, "standsim: cannot start\n");
        return 1;
    }
    std::printf("%s\n", sim.SlavePath().c_str());
    // A program that started this one may be waiting for the path on a pipe, where output is
    // otherwise held in a buffer. The link and the socket exist by now, so it can use them as soon
    // as it reads the line.
    std::fflush(stdout);
    std::fprintf(stderr, "standsim: stand on %s%s%s\n", sim.SlavePath().c_str(),
                 options.link.empty() ? "" : ", linked at ", options.link.c_str());

    std::string stdinPending;
    std::string clientPending;
    int clientFd = -1;
    bool quit = false;
    while (!quit) {
        // One controller at a time: the next waits in the listen queue until the current one has
        // gone, so every connection is served, in the order they came.
        pollfd fds[4] = {{signalFd, POLLIN, 0},
                         {options.readStdin ? STDIN_FILENO : -1, POLLIN, 0},
                         {clientFd < 0 ? listenFd : -1, POLLIN, 0},
                         {clientFd, POLLIN, 0}};
        // poll skips entries whose descriptor is -1 and reports no events for them. That switches
        // off an unused input, and the listening socket while a controller is connected.
        if (::poll(fds, 4, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            break;
        // Any event leads to a read, not just POLLIN, so that a hang-up is seen as the end of
        // input. Either that or "quit" ends the program.
        if (fds[1].revents != 0 && !serveLines(sim, STDIN_FILENO, STDOUT_FILENO, stdinPending, quit))
            break;
        if (fds[2].revents & POLLIN)
            clientFd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // The end of a connection closes only that connection; the loop stops only if the line was
        // "quit". A half line left behind is cleared, or it would be put in front of the next
        // controller's first line.
        if (fds[3].revents != 0 && !serveLines(sim, clientFd, clientFd, clientPending, quit)) {
            ::close(clientFd);
            clientFd = -1;
            clientPending.clear();
        }
    }
    // Stopping first lets the last save happen before anything is taken down. The link goes while
    // the terminal still exists, as sim closes it only on return, so the link is not left pointing
    // at nothing.
    sim.Stop();
    if (clientFd >= 0)
        ::close(clientFd);
    if (listenFd >= 0) {
        ::close(listenFd);
        ::unlink(options.socket.c_str());
    }
    removeLink(sim.SlavePath(), options.link);
    return 0;
}
