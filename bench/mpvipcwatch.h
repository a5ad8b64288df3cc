// Watches a player's mpv from the outside through mpv's JSON IPC socket
// (the option input-ipc-server), on a thread of its own, so that what it sees is timed
// even while the GUI thread of the process is busy. Used by the benchmarks only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

class MpvIpcWatch
{
public:
    using Clock = std::chrono::steady_clock;

    // Keeps trying to connect to `socketPath` (the core may not have created it yet)
    // and records when mpv reports that playback started: the PLAYBACK_RESTART event,
    // or the first time the observed audio position is set, whichever comes first.
    explicit MpvIpcWatch(std::string socketPath)
        : path(std::move(socketPath))
        , thread([this] { run(); })
    {
    }

    ~MpvIpcWatch()
    {
        stop = true;
        thread.join();
    }

    // Nanoseconds on the steady clock when playback started; 0 until it has.
    long long startedNs() const { return started.load(); }
    bool connectedBeforeStart() const { return connectedEarly.load(); }

private:
    static long long now()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }

    void run()
    {
        int fd = -1;
        while (!stop) {
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                break;
            ::close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        if (fd < 0)
            return;
        const char observe[] = "{\"command\":[\"observe_property\",1,\"audio-pts\"]}\n";
        if (::write(fd, observe, sizeof observe - 1) < 0) {
            ::close(fd);
            return;
        }
        timeval timeout{0, 50000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string buffer;
        char chunk[4096];
        bool first = true;
        while (!stop) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n == 0)
                break;
            if (n < 0)
                continue;
            const long long at = now();
            buffer.append(chunk, size_t(n));
            for (size_t end; (end = buffer.find('\n')) != std::string::npos; buffer.erase(0, end + 1)) {
                const std::string line = buffer.substr(0, end);
                const bool restart = line.find("\"event\":\"playback-restart\"") != std::string::npos;
                const bool position = line.find("\"name\":\"audio-pts\"") != std::string::npos
                    && line.find("\"data\":") != std::string::npos
                    && line.find("\"data\":null") == std::string::npos;
                if ((restart || position) && started == 0) {
                    // A position already set when the first reply comes means the
                    // socket was opened late: the time is an upper bound.
                    connectedEarly = !(position && first);
                    started = at;
                }
                if (line.find("\"name\":\"audio-pts\"") != std::string::npos)
                    first = false;
            }
        }
        ::close(fd);
    }

    const std::string path;
    std::atomic<bool> stop{false};
    std::atomic<long long> started{0};
    std::atomic<bool> connectedEarly{false};
    std::thread thread;
};
