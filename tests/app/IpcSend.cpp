// A client of the instance socket that sends exactly what it is told, for the tests:
//   ipc_send <socket> <line> [wait before sending, ms] [wait before leaving, ms]
// The line goes out with a line feed added. Exit status: 0 answered "OK", 1 closed or
// silent without that answer, 2 no connection could be made.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    const long before = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 0;
    const long after = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 0;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(before));
    const std::string line = std::string(argv[2]) + "\n";
    std::string answer;
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        pollfd readable{fd, POLLIN, 0};
        char bytes[16];
        while (poll(&readable, 1, 10000) > 0) {
            const ssize_t got = recv(fd, bytes, sizeof bytes, 0);
            if (got <= 0)
                break;
            answer.append(bytes, static_cast<std::size_t>(got));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(after));
    close(fd);
    return answer == "OK\n" ? 0 : 1;
}
