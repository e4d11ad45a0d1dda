#pragma once
// One HTTP GET with one deadline through the browser's fetch, for the remote-config stand-in in
// the browser build (the desktop's goes through cpp-httplib). Blocks the calling thread, which
// must be a worker's.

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
