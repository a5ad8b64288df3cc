// Reads properties of a running mpv through its JSON IPC socket and prints them as
// name=value, one per line (the raw JSON value; "null" when unavailable).
// Usage: mpvipc SOCKET PROPERTY...
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOCKET PROPERTY...\n", argv[0]);
        return 2;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
    // The path is cut to fit sun_path, and the zeroed address keeps it terminated.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }
    std::string buffer;
    for (int i = 2; i < argc; ++i) {
        // Each property's request_id is its argument index, starting at 2, so its reply can be
        // told apart from other lines.
        const std::string request = "{\"command\":[\"get_property\",\"" + std::string(argv[i])
            + "\"],\"request_id\":" + std::to_string(i) + "}\n";
        if (::write(fd, request.data(), request.size()) < 0)
            return 1;
        const std::string id = "\"request_id\":" + std::to_string(i);
        std::string value = "null";
        // Whole lines are taken from the buffer, and any bytes after the newline stay for the next
        // line. The end of the stream or a read error exits with 1.
        for (bool answered = false; !answered;) {
            size_t end;
            while ((end = buffer.find('\n')) == std::string::npos) {
                char chunk[4096];
                const ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n <= 0)
                    return 1;
                buffer.append(chunk, size_t(n));
            }
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (line.find(id) == std::string::npos)
                continue; // an event
            answered = true;
            // The value is the text after "data": up to the next comma or brace. For example,
            // {"data":12.5,"request_id":2} gives 12.5. A reply without data leaves "null".
            const size_t data = line.find("\"data\":");
            if (data != std::string::npos)
                value = line.substr(data + 7, line.find_first_of(",}", data + 7) - data - 7);
        }
        std::printf("%s=%s\n", argv[i], value.c_str());
    }
    ::close(fd);
    return 0;
}
