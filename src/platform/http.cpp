// Downloads through libcurl's easy interface, one synchronous transfer at a time.
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace platform {

namespace {

// The description sets no time limit, but a dead server must not keep the dialog from ever
// appearing: give up when no connection is made in time, or when the transfer stalls.
constexpr long CONNECT_LIMIT_SECONDS = 15;
constexpr long STALL_LIMIT_SECONDS = 30;
constexpr long STALL_BYTES_PER_SECOND = 1;
constexpr long MOST_REDIRECTIONS = 10;
constexpr const char* PROTOCOLS = "http,https";
constexpr const char* USER_AGENT = "user_context_ui";

// libcurl and the TLS, compression and directory libraries that it links take about 5 MiB and
// 15 ms when they are loaded with the program. They are loaded and set up on the first download
// instead, so that a dialog without downloaded images never pays for them.
constexpr const char* CURL_LIBRARY = "libcurl.so.4";

struct Curl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_strerror) strerror;
    decltype(&curl_easy_init) init;
    decltype(&curl_easy_setopt) setopt;
    decltype(&curl_easy_perform) perform;
    decltype(&curl_easy_getinfo) getinfo;
    decltype(&curl_easy_cleanup) cleanup;
};

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<Curl> open_curl(std::string& error) {
    void* library = dlopen(CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = dlerror();
        return std::nullopt;
    }
    Curl curl{};
    if (!resolve(library, "curl_global_init", curl.global_init) ||
        !resolve(library, "curl_easy_strerror", curl.strerror) ||
        !resolve(library, "curl_easy_init", curl.init) ||
        !resolve(library, "curl_easy_setopt", curl.setopt) ||
        !resolve(library, "curl_easy_perform", curl.perform) ||
        !resolve(library, "curl_easy_getinfo", curl.getinfo) ||
        !resolve(library, "curl_easy_cleanup", curl.cleanup)) {
        error = dlerror();
        return std::nullopt;
    }
    if (const CURLcode status = curl.global_init(CURL_GLOBAL_DEFAULT); status != CURLE_OK) {
        error = curl.strerror(status);
        return std::nullopt;
    }
    return curl;
}

// libcurl once it is loaded and set up; null with `error` set when that failed.
const Curl* load_curl(std::string& error) {
    static std::string failure;
    static const std::optional<Curl> curl = open_curl(failure);
    if (!curl) error = failure;
    return curl ? &*curl : nullptr;
}

// The response body, kept in memory up to its limit.
struct Body {
    std::size_t max_bytes;
    std::string bytes;
    bool too_large = false;
};

// libcurl checks an announced length against CURLOPT_MAXFILESIZE_LARGE; a body without one
// (chunked, or ended by the connection's end) is counted here.
std::size_t write_body(char* data, std::size_t, std::size_t count, void* target) {
    Body& body = *static_cast<Body*>(target);
    if (count > body.max_bytes - body.bytes.size()) {
        body.too_large = true;
        return 0;
    }
    body.bytes.append(data, count);
    return count;
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Every option of the transfer; the first one that libcurl refuses.
CURLcode set_options(const Curl& api, CURL* curl, const std::string& address, Body& body,
                     char* error_text) {
    const auto set = api.setopt;
    const CURLcode results[] = {
        set(curl, CURLOPT_ERRORBUFFER, error_text),
        set(curl, CURLOPT_URL, address.c_str()),
        set(curl, CURLOPT_PROTOCOLS_STR, PROTOCOLS),
        set(curl, CURLOPT_REDIR_PROTOCOLS_STR, PROTOCOLS),
        set(curl, CURLOPT_FOLLOWLOCATION, 1L),
        set(curl, CURLOPT_MAXREDIRS, MOST_REDIRECTIONS),
        // An error status fails, whatever its body.
        set(curl, CURLOPT_FAILONERROR, 1L),
        set(curl, CURLOPT_MAXFILESIZE_LARGE,
            static_cast<curl_off_t>(std::min<std::size_t>(body.max_bytes, INT64_MAX))),
        set(curl, CURLOPT_CONNECTTIMEOUT, CONNECT_LIMIT_SECONDS),
        set(curl, CURLOPT_LOW_SPEED_LIMIT, STALL_BYTES_PER_SECOND),
        set(curl, CURLOPT_LOW_SPEED_TIME, STALL_LIMIT_SECONDS),
        // The program reads no environment variables, so no proxy comes from there either.
        set(curl, CURLOPT_PROXY, ""),
        set(curl, CURLOPT_NOSIGNAL, 1L),
        set(curl, CURLOPT_USERAGENT, USER_AGENT),
        set(curl, CURLOPT_WRITEFUNCTION, write_body),
        set(curl, CURLOPT_WRITEDATA, &body),
    };
    for (CURLcode result : results) {
        if (result != CURLE_OK) return result;
    }
    return CURLE_OK;
}

// libcurl's own text of what went wrong, more precise than the text of the code where it has one.
std::string transfer_error(const Curl& api, CURLcode code, const char* error_text) {
    return error_text[0] != '\0' ? error_text : api.strerror(code);
}

}  // namespace

std::optional<std::string> download(const std::string& address, std::size_t max_bytes,
                                    std::string& error) {
    // libcurl takes the address as a C string and would fetch what stands before a NUL.
    if (address.find('\0') != std::string::npos) {
        error = "the address holds a NUL character";
        return std::nullopt;
    }
    const Curl* api = load_curl(error);
    if (api == nullptr) return std::nullopt;
    Handle curl(api->init(), api->cleanup);
    if (!curl) {
        error = "libcurl could not start a transfer";
        return std::nullopt;
    }
    Body body{max_bytes, {}, false};
    char error_text[CURL_ERROR_SIZE] = "";
    CURLcode code = set_options(*api, curl.get(), address, body, error_text);
    if (code == CURLE_OK) code = api->perform(curl.get());
    if (body.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        error = download_too_large(max_bytes);
        return std::nullopt;
    }
    if (code != CURLE_OK) {
        error = transfer_error(*api, code, error_text);
        return std::nullopt;
    }
    long status = 0;
    api->getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        error = "HTTP status " + std::to_string(status);
        return std::nullopt;
    }
    return std::move(body.bytes);
}

}  // namespace platform
