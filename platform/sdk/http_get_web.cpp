#include "platform/sdk/http_get.h"

#include <emscripten.h>
#include <emscripten/fetch.h>
#include <emscripten/threading.h>

#include <cstdio>

namespace engine::sdk {

std::optional<HttpAnswer> HttpGet(const std::string& url, std::chrono::milliseconds timeout, std::string& error) {
    // The browser lets only a worker wait for a fetch.
    if (emscripten_is_main_browser_thread()) {
        error = "GET " + url + " failed: the page's main thread cannot wait for an answer";
        return std::nullopt;
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_SYNCHRONOUS;
    attr.timeoutMSecs = static_cast<unsigned long>(timeout.count());  // one deadline for the whole request
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, url.c_str());
    if (!fetch) {
        error = "GET " + url + " failed: the browser refused the request";
        return std::nullopt;
    }
    std::optional<HttpAnswer> answer;
    // The page counts a request that got no answer as no route to the network until one is
    // answered again (the connectivity guard asks it).
    MAIN_THREAD_ASYNC_EM_ASM(if (typeof carsmashPage !== "undefined") carsmashPage.requestAnswered($0 !== 0);,
                             fetch->status != 0 ? 1 : 0);
    if (fetch->status == 0) {
        error = "GET " + url + " failed: no answer (offline, refused or past the deadline)";
    } else {
        answer = HttpAnswer{fetch->status, std::string(fetch->data, static_cast<std::size_t>(fetch->numBytes))};
    }
    emscripten_fetch_close(fetch);
    return answer;
}

}  // namespace engine::sdk
