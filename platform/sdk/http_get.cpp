/*
 * Makes one blocking GET with a client created for this call. An HTTP status such as 404 still
 * counts as an answer and is returned with its body; nullopt means no response came.
 */
#include "platform/sdk/http_get.h"

#include <httplib.h>

namespace engine::sdk {

std::optional<HttpAnswer> HttpGet(const std::string& url, std::chrono::milliseconds timeout, std::string& error) {
    // Split "scheme://host[:port]" from the path the client asks for.
    const auto scheme_end = url.find("://");
    // For an http URL scheme_end is 4, so the search starts at 7, past the scheme's own slashes.
    const auto path_start = url.find('/', scheme_end + 3);
    const std::string origin = url.substr(0, path_start);
    const std::string path = path_start == std::string::npos ? "/" : url.substr(path_start);

    httplib::Client client(origin);
    if (!client.is_valid()) {
        error = "cannot make a client for " + url;
        return std::nullopt;
    }
    client.set_connection_timeout(timeout);
    client.set_read_timeout(timeout);
    client.set_write_timeout(timeout);
    client.set_follow_location(true);

    auto response = client.Get(path);
    if (!response) {
        error = "GET " + url + " failed: " + httplib::to_string(response.error());
        return std::nullopt;
    }
    return HttpAnswer{response->status, std::move(response->body)};
}

}  // namespace engine::sdk
