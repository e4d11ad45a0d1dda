#pragma once
// A misbehaving HTTP server on 127.0.0.1 (a port the system picks) for the remote-config tests:
// it never answers, trickles a byte at a time, sends far too much, sends garbage or hangs up in
// the middle of the body. It serves one connection at a time and stops with the object.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace test_support {

class HostileServer {
public:
    enum class Mode {
        Silent,        // accepts and reads, never writes
        Trickle,       // a valid answer padded to 2 kB, one byte every `interval`
        Huge,          // announces and sends 50 MB
        Garbage,       // bytes that are not HTTP at all
        CloseMidBody,  // announces 1000 bytes, sends 10, hangs up
        Deep,          // a valid answer whose JSON nests 70,000 deep
    };

    explicit HostileServer(Mode mode, std::chrono::milliseconds interval = std::chrono::milliseconds(200))
        : mode_(mode), interval_(interval) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~HostileServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    std::string Url(const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + "/config";
    }
    int connections() const { return connections_; }

private:
    // Waits up to `ms` for `fd` to become ready; false once the server is stopping.
    bool Ready(int fd, short events, int ms) {
        pollfd p{fd, events, 0};
        return ::poll(&p, 1, ms) > 0 && !stop_;
    }
    bool Send(int fd, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size() && !stop_) {
            if (!Ready(fd, POLLOUT, 50)) continue;
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return sent == bytes.size();
    }
    static std::string Answer(const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    void Serve() {
        while (!stop_) {
            if (!Ready(listener_, POLLIN, 50)) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            Handle(fd);
            ::close(fd);
        }
    }

    void Handle(int fd) {
        char request[4096];
        if (Ready(fd, POLLIN, 1000)) (void)::recv(fd, request, sizeof request, 0);
        switch (mode_) {
            case Mode::Silent:
                while (!stop_) {
                    if (Ready(fd, POLLIN, 50) && ::recv(fd, request, sizeof request, 0) <= 0) return;
                }
                return;
            case Mode::Trickle: {
                const std::string answer = Answer(R"({"InterAd_Time": 45)" + std::string(2000, ' ') + "}");
                for (char c : answer) {
                    if (stop_ || !Send(fd, std::string(1, c))) return;
                    std::this_thread::sleep_for(interval_);
                }
                return;
            }
            case Mode::Huge: {
                const std::size_t total = 50u << 20;
                Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(total) + "\r\n\r\n");
                const std::string chunk(64 * 1024, ' ');
                for (std::size_t sent = 0; sent < total && !stop_; sent += chunk.size())
                    if (!Send(fd, chunk)) return;
                return;
            }
            case Mode::Garbage: Send(fd, "\x01\x02 not http at all \xff\xfe\r\n\r\n"); return;
            case Mode::CloseMidBody:
                Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"InterAd_T");
                return;
            case Mode::Deep: {
                const std::size_t depth = 70000;
                Send(fd, Answer("{\"InterAd_Time\": " + std::string(depth, '[') + std::string(depth, ']') + "}"));
                return;
            }
        }
    }

    Mode mode_;
    std::chrono::milliseconds interval_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace test_support
