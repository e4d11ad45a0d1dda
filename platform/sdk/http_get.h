#pragma once
// One HTTP GET with a deadline, for the remote-config stand-in: through cpp-httplib on the
// desktop, through the browser's fetch in the browser build (http_get_web.cpp). Blocks the
// calling thread, which is a worker's.

#include <chrono>
#include <optional>
#include <string>

namespace engine::sdk {

struct HttpAnswer {
    int status = 0;    // the HTTP status, when an answer came
    std::string body;
};

// The answer, or nullopt with the reason in `error` (no route, refused, past the deadline).
std::optional<HttpAnswer> HttpGet(const std::string& url, std::chrono::milliseconds timeout, std::string& error);

}  // namespace engine::sdk
