// Downloads through WinHTTP, one synchronous transfer at a time. Redirections are followed here
// rather than by WinHTTP, so that each new address is checked before it is asked for.
#include <shlwapi.h>
#include <winhttp.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.hpp"
#include "platform/windows_text.hpp"

namespace platform {

namespace {

// The description sets no time limit, but a dead server must not keep the dialog from ever
// appearing: give up when no connection is made in time, or when the transfer stalls. WinHTTP
// measures a stall as a wait for the next bytes.
constexpr int CONNECT_LIMIT_MS = 15'000;
constexpr int STALL_LIMIT_MS = 30'000;
constexpr int MOST_REDIRECTIONS = 10;
constexpr const wchar_t* USER_AGENT = L"user_context_ui";

struct InternetCloser {
    void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// WinHTTP's codes have their texts in its own module, and a few have none under every system.
std::string winhttp_reason(DWORD error) {
    std::string text = message_text(error, ::GetModuleHandleW(L"winhttp.dll"));
    if (!text.empty()) return text;
    switch (error) {
        case ERROR_WINHTTP_TIMEOUT:
            return "The operation timed out";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return "The server name could not be resolved";
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return "The connection to the server could not be made";
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return "The connection to the server was reset or ended";
        case ERROR_WINHTTP_SECURE_FAILURE:
            return "The secure connection to the server could not be made";
        case ERROR_WINHTTP_INVALID_URL:
            return "The address is not valid";
        default:
            return reason(error);
    }
}

std::string last_winhttp_error() {
    return winhttp_reason(::GetLastError());
}

// The scheme in lower case, or nothing when the address has none.
std::optional<std::wstring> scheme_of(const std::wstring& address) {
    std::size_t colon = address.find(L':');
    if (colon == 0 || colon == std::wstring::npos) return std::nullopt;
    std::wstring scheme = address.substr(0, colon);
    for (wchar_t& c : scheme) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        bool allowed = (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'+' ||
                       c == L'-' || c == L'.';
        if (!allowed) return std::nullopt;
    }
    return scheme;
}

// The parts of an http or https address that a request needs.
struct Address {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // with the query
    bool secure = false;
};

std::optional<Address> split_address(const std::wstring& address, std::string& error) {
    std::optional<std::wstring> scheme = scheme_of(address);
    if (scheme != L"http" && scheme != L"https") {
        error = scheme ? "Protocol \"" + to_utf8(*scheme) + "\" not supported"
                       : "The address names no protocol";
        return std::nullopt;
    }
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts)) {
        error = last_winhttp_error();
        return std::nullopt;
    }
    Address split;
    split.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    split.port = parts.nPort;
    split.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    split.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (split.path.empty() || split.path[0] != L'/') split.path.insert(0, L"/");
    split.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return split;
}

std::optional<std::wstring> query_header(HINTERNET request, DWORD header) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, header, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(request, header, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    value.resize(size / sizeof(wchar_t));
    return value;
}

DWORD status_of(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    return status;
}

std::optional<unsigned long long> content_length(HINTERNET request) {
    std::optional<std::wstring> text = query_header(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text || text->empty()) return std::nullopt;
    unsigned long long length = 0;
    for (wchar_t c : *text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        length = length * 10 + static_cast<unsigned long long>(c - L'0');
    }
    return length;
}

// A redirection's target, made absolute against the address that sent it.
std::optional<std::wstring> resolve_location(const std::wstring& base,
                                             const std::wstring& location) {
    std::wstring absolute(base.size() + location.size() + 1, L'\0');
    DWORD size = static_cast<DWORD>(absolute.size());
    HRESULT result = ::UrlCombineW(base.c_str(), location.c_str(), absolute.data(), &size, 0);
    if (result == E_POINTER) {
        // Too small: `size` is now the length needed, its NUL included.
        absolute.resize(size);
        result = ::UrlCombineW(base.c_str(), location.c_str(), absolute.data(), &size, 0);
    }
    if (result != S_OK) return std::nullopt;
    absolute.resize(size);
    return absolute;
}

// The user's proxy settings (Internet Options), freed with the object.
class UserProxySettings {
  public:
    UserProxySettings() { read_ = ::WinHttpGetIEProxyConfigForCurrentUser(&config_) != FALSE; }
    UserProxySettings(const UserProxySettings&) = delete;
    UserProxySettings& operator=(const UserProxySettings&) = delete;
    ~UserProxySettings() {
        for (LPWSTR text :
             {config_.lpszAutoConfigUrl, config_.lpszProxy, config_.lpszProxyBypass}) {
            if (text) ::GlobalFree(text);
        }
    }

    bool automatic() const { return read_ && (config_.fAutoDetect || config_.lpszAutoConfigUrl); }
    const wchar_t* auto_config_url() const { return read_ ? config_.lpszAutoConfigUrl : nullptr; }
    const wchar_t* proxy() const { return read_ ? config_.lpszProxy : nullptr; }
    const wchar_t* bypass() const { return read_ ? config_.lpszProxyBypass : nullptr; }

  private:
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config_{};
    bool read_ = false;
};

// The proxies for one request, in WinHTTP's list form ("host:port", or "http=host:port;..."),
// and the names that go around them.
struct ProxyChoice {
    std::wstring proxies;
    std::wstring bypass;
};

// A session that finds its proxies the system's way, never from environment variables. When
// the user names a proxy and asks for nothing automatic, the session takes that proxy and the
// user's bypass list: what WinHTTP's automatic proxy would choose, and what Wine's WinHTTP,
// whose automatic proxy reads no settings and whose requests take no proxy of their own, needs.
// Otherwise WinHTTP's automatic proxy (Windows 8.1 and later: the machine's and the user's
// settings, auto-detection, auto-config scripts); where WinHTTP has none, a session without
// one, whose requests are each given the user's proxy by proxy_for.
struct Session {
    Internet handle;
    bool per_request = false;
    UserProxySettings settings;
};

bool has_text(const wchar_t* text) {
    return text && *text;
}

bool open_session(Session& session) {
    const UserProxySettings& user = session.settings;
    if (!user.automatic() && has_text(user.proxy())) {
        session.handle.reset(
            ::WinHttpOpen(USER_AGENT, WINHTTP_ACCESS_TYPE_NAMED_PROXY, user.proxy(),
                          has_text(user.bypass()) ? user.bypass() : WINHTTP_NO_PROXY_BYPASS, 0));
        return session.handle != nullptr;
    }
    session.handle.reset(::WinHttpOpen(USER_AGENT, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session.handle || ::GetLastError() != ERROR_INVALID_PARAMETER) {
        return session.handle != nullptr;
    }
    session.per_request = true;
    session.handle.reset(::WinHttpOpen(USER_AGENT, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    return session.handle != nullptr;
}

// The proxy to set on a request for `address` in a session that finds none itself, or nothing
// (no proxy). The user's auto-config script or auto-detection is asked first; when it gives no
// answer, the user's own proxy serves.
std::optional<ProxyChoice> proxy_for(const Session& session, const std::wstring& address) {
    if (!session.per_request) return std::nullopt;
    const UserProxySettings& settings = session.settings;
    if (settings.automatic()) {
        WINHTTP_AUTOPROXY_OPTIONS options{};
        if (settings.auto_config_url()) {
            options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
            options.lpszAutoConfigUrl = settings.auto_config_url();
        } else {
            options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
            options.dwAutoDetectFlags =
                WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        options.fAutoLogonIfChallenged = TRUE;
        WINHTTP_PROXY_INFO found{};
        if (::WinHttpGetProxyForUrl(session.handle.get(), address.c_str(), &options, &found)) {
            std::optional<ProxyChoice> choice;
            if (found.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY &&
                has_text(found.lpszProxy)) {
                choice = ProxyChoice{found.lpszProxy,
                                     found.lpszProxyBypass ? found.lpszProxyBypass : L""};
            }
            if (found.lpszProxy) ::GlobalFree(found.lpszProxy);
            if (found.lpszProxyBypass) ::GlobalFree(found.lpszProxyBypass);
            return choice;
        }
    }
    if (has_text(settings.proxy())) {
        return ProxyChoice{settings.proxy(), settings.bypass() ? settings.bypass() : L""};
    }
    return std::nullopt;
}

bool set_proxy(HINTERNET request, std::optional<ProxyChoice> choice) {
    if (!choice) return true;
    WINHTTP_PROXY_INFO info{};
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    info.lpszProxy = choice->proxies.data();
    info.lpszProxyBypass = choice->bypass.empty() ? nullptr : choice->bypass.data();
    return ::WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info) != FALSE;
}

// One request and its response, up to the body.
class Exchange {
  public:
    Exchange(const Session& session, const std::wstring& url, const Address& address,
             std::string& error) {
        connection_.reset(
            ::WinHttpConnect(session.handle.get(), address.host.c_str(), address.port, 0));
        if (!connection_) {
            error = last_winhttp_error();
            return;
        }
        request_.reset(::WinHttpOpenRequest(
            connection_.get(), L"GET", address.path.c_str(), nullptr, WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, address.secure ? WINHTTP_FLAG_SECURE : 0));
        DWORD no_redirections = WINHTTP_DISABLE_REDIRECTS;
        if (!request_ || !set_proxy(request_.get(), proxy_for(session, url)) ||
            !::WinHttpSetOption(request_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirections,
                                sizeof no_redirections) ||
            !::WinHttpSendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                  WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !::WinHttpReceiveResponse(request_.get(), nullptr)) {
            error = last_winhttp_error();
            request_.reset();
        }
    }

    bool answered() const { return request_ != nullptr; }
    HINTERNET request() const { return request_.get(); }

  private:
    Internet connection_;
    Internet request_;
};

// Reads the body into memory. A body shorter than its announced length fails, and so does one
// longer than `max_bytes`, as soon as its announced length or its bytes tell.
std::optional<std::string> receive_body(HINTERNET request, std::size_t max_bytes,
                                        std::string& error) {
    const std::optional<unsigned long long> expected = content_length(request);
    if (expected && *expected > max_bytes) {
        error = download_too_large(max_bytes);
        return std::nullopt;
    }
    std::string body;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::WinHttpReadData(request, buffer, sizeof buffer, &got)) {
            error = last_winhttp_error();
            return std::nullopt;
        }
        if (got == 0) break;
        if (got > max_bytes - body.size()) {
            error = download_too_large(max_bytes);
            return std::nullopt;
        }
        body.append(buffer, got);
    }
    if (expected && body.size() < *expected) {
        error = "transfer closed with " + std::to_string(*expected - body.size()) +
                " bytes remaining to read";
        return std::nullopt;
    }
    return body;
}

bool is_redirection(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::optional<std::string> download(const std::string& address, std::size_t max_bytes,
                                    std::string& error) {
    // WinHTTP takes the address as a C string and would fetch what stands before a NUL.
    if (address.find('\0') != std::string::npos) {
        error = "the address holds a NUL character";
        return std::nullopt;
    }
    Session session;
    if (!open_session(session) ||
        !::WinHttpSetTimeouts(session.handle.get(), CONNECT_LIMIT_MS, CONNECT_LIMIT_MS,
                              STALL_LIMIT_MS, STALL_LIMIT_MS)) {
        error = last_winhttp_error();
        return std::nullopt;
    }
    std::wstring current = to_wide(address);
    for (int redirections = 0;; ++redirections) {
        std::optional<Address> split = split_address(current, error);
        if (!split) return std::nullopt;
        Exchange exchange(session, current, *split, error);
        if (!exchange.answered()) return std::nullopt;
        const DWORD status = status_of(exchange.request());
        std::optional<std::wstring> location =
            is_redirection(status) ? query_header(exchange.request(), WINHTTP_QUERY_LOCATION)
                                   : std::nullopt;
        if (location) {
            if (redirections == MOST_REDIRECTIONS) {
                error = "Maximum (" + std::to_string(MOST_REDIRECTIONS) + ") redirects followed";
                return std::nullopt;
            }
            std::optional<std::wstring> next = resolve_location(current, *location);
            if (!next) {
                error = "The redirection's address is not valid: '" + to_utf8(*location) + "'";
                return std::nullopt;
            }
            current = std::move(*next);
            continue;
        }
        // An error status fails, whatever its body.
        if (status >= 400) {
            error = "The requested URL returned error: " + std::to_string(status);
            return std::nullopt;
        }
        if (status < 200 || status > 299) {
            error = "HTTP status " + std::to_string(status);
            return std::nullopt;
        }
        return receive_body(exchange.request(), max_bytes, error);
    }
}

}  // namespace platform
