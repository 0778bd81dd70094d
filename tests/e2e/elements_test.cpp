// Images downloaded from a loopback server or read from files, rows and inputs, in runs of the
// built program: what the screen shows, the log, the download files and the answer typed in.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/answer.hpp"
#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/http_server.hpp"
#include "support/log_lines.hpp"
#include "support/pictures.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

using support::HttpResponse;
using support::Program;
using support::TempDir;

using support::Rgb;
using support::solid_png;

// Colours that nothing else on the screen shows.
constexpr Rgb RED = {201, 17, 93};
constexpr Rgb BLUE = {17, 93, 201};
constexpr Rgb GREEN = {93, 201, 17};
constexpr Rgb YELLOW = {250, 200, 10};

HttpResponse picture_response(std::string body) {
    return {.status = 200, .headers = {{"Content-Type", "image/png"}}, .body = std::move(body)};
}

class Elements : public support::Desktop<> {
  protected:
    Program start(const std::string& description, std::map<std::string, std::string> env = {}) {
        dir_.write("user_context_data.json", description);
        return Program(support::ProgramOptions{
            .working_dir = dir_.path(), .display = server_->display(), .env = std::move(env)});
    }

    // The pixels of each colour on the screen, once they are all as many as expected (the
    // window may still be drawing).
    std::map<Rgb, int> wait_for_pixels(const std::map<Rgb, int>& expected) {
        std::map<Rgb, int> counted;
        support::wait_until(
            [&] {
                counted = count_pixels(expected);
                return counted == expected;
            },
            std::chrono::seconds(5), std::chrono::milliseconds(100));
        return counted;
    }

    int close_window(Program& program) {
        return support::close_window(program, "VORQ", server_->display());
    }

    TempDir dir_;
    TempDir shots_;
    support::HttpServer http_;

  private:
    std::map<Rgb, int> count_pixels(const std::map<Rgb, int>& colours) {
        std::vector<Rgb> wanted;
        for (const auto& [colour, count] : colours) wanted.push_back(colour);
        return support::count_screen_pixels(wanted, shots_ / "screen.ppm", server_->display());
    }
};

std::string image(const std::string& key, const std::string& value) {
    return R"({"type": "image", ")" + key + R"(": ")" + value + R"("})";
}

// The ERROR lines and their details.
std::vector<std::string> error_lines(const Program& program) {
    return support::errors_besides_icon(program.log_lines(), true);
}

TEST_F(Elements, DownloadsAndFilesShowTheirPicturesOrFail) {
    const std::string red = solid_png(40, 30, RED);
    const std::string blue = solid_png(20, 50, BLUE);
    dir_.write("green.png", solid_png(16, 16, GREEN));
    dir_.write("pictures/yellow", solid_png(25, 10, YELLOW));
    dir_.write("url1", "from an earlier run");
    http_.serve("/red.png", picture_response(red));
    http_.serve("/text", {.status = 200, .headers = {}, .body = "this is no picture"});
    http_.serve("/moved", support::redirect_to(http_.url("/blue")));
    http_.serve("/blue", picture_response(blue));
    http_.serve("/to-file", support::redirect_to("file://" + (dir_ / "green.png").string()));
    // The chunked body ends before its first chunk does.
    http_.serve("/short", {.status = 200,
                           .headers = {{"Transfer-Encoding", "chunked"}},
                           .body = "3e8\r\nonly a few bytes"});
    const std::string elements[] = {image("url", http_.url("/red.png")),
                                    image("url", http_.url("/missing")),
                                    image("url", http_.url("/text")),
                                    image("url", http_.url("/moved")),
                                    image("url", http_.url("/to-file")),
                                    image("url", http_.url("/short")),
                                    image("file", "pictures/yellow"),
                                    image("file", "missing.png"),
                                    R"({"type": "image"})"};
    std::string description = R"({"elements": [)";
    for (const std::string& element : elements) description += element + ", ";
    description.resize(description.size() - 2);
    description += "]}";

    // No proxy from the environment stands between the program and the server.
    Program program = start(description, {{"http_proxy", "http://127.0.0.1:1"}, {"no_proxy", ""}});
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    EXPECT_EQ(wait_for_pixels({{RED, 40 * 30}, {BLUE, 20 * 50}, {YELLOW, 25 * 10}, {GREEN, 0}}),
              (std::map<Rgb, int>{{RED, 40 * 30}, {BLUE, 20 * 50}, {YELLOW, 25 * 10}, {GREEN, 0}}));
    EXPECT_EQ(close_window(program), 0);

    // The HTTP client's own words: libcurl's, and on Windows ours over WinHTTP, which decodes
    // the chunks that arrived and finds them short of the announced length.
    const bool windows = support::on_windows_launcher();
    EXPECT_EQ(error_lines(program),
              (std::vector<std::string>{
                  "ERROR:root:Unable to load image " + http_.url("/missing"),
                  "  The requested URL returned error: 404",
                  "ERROR:root:Unable to load image " + http_.url("/to-file"),
                  windows ? "  Protocol \"file\" not supported"
                          : "  Protocol \"file\" not supported or disabled in libcurl",
                  "ERROR:root:Unable to load image " + http_.url("/short"),
                  windows ? "  transfer closed with 5 bytes remaining to read"
                          : "  transfer closed with outstanding read data remaining",
              }));
    EXPECT_EQ(http_.requests(), (std::vector<std::string>{"/red.png", "/missing", "/text", "/moved",
                                                          "/blue", "/to-file", "/short"}));
    EXPECT_EQ(dir_.read("url0"), red);
    // A download that failed before its body began leaves an earlier file alone.
    EXPECT_EQ(dir_.read("url1"), "from an earlier run");
    EXPECT_EQ(dir_.read("url2"), "this is no picture");
    EXPECT_EQ(dir_.read("url3"), blue);
    EXPECT_FALSE(dir_.exists("url4"));
    EXPECT_EQ(dir_.read("answer.json"), "{}");
}

// Pictures that declare more pixels than the limits, downloaded and from a file, get their
// failure labels before Tk reads them (a 29-byte GIF of 30000x30000 pixels crashed it), with
// the download file written all the same. Bodies beyond the download limit, announced or
// chunked, leave the download file alone, and an address without a scheme reaches no server.
TEST_F(Elements, PicturesAndDownloadsBeyondTheLimitsAreRefused) {
    constexpr std::size_t LIMIT = 32 << 20;
    const std::string huge_gif(
        "GIF89a\x30\x75\x30\x75\0\0\0,\0\0\0\0\x30\x75\x30\x75\0\x02\x02\x44\x01\0;", 29);
    const std::string huge_png = support::png_header(40000, 40000);
    const std::string green = support::solid_gif(20, 10, 20, 10, GREEN);
    http_.serve("/huge.gif", picture_response(huge_gif));
    http_.serve("/huge.png", picture_response(huge_png));
    http_.serve("/long", picture_response(solid_png(4, 4, RED) + std::string(LIMIT, '\0')));
    std::ostringstream chunk_size;
    chunk_size << std::hex << LIMIT + 1;
    http_.serve("/chunked", {.status = 200,
                             .headers = {{"Transfer-Encoding", "chunked"}},
                             .body = chunk_size.str() + "\r\n" + std::string(LIMIT + 1, 'x') +
                                     "\r\n0\r\n\r\n"});
    http_.serve("/green.gif", picture_response(green));
    dir_.write("huge.gif", huge_gif);
    dir_.write("url2", "from an earlier run");
    const std::string without_scheme = "127.0.0.1:" + std::to_string(http_.port()) + "/green.gif";
    Program program = start(
        R"({"elements": [)" + image("url", http_.url("/huge.gif")) + ", " +
        image("url", http_.url("/huge.png")) + ", " + image("url", http_.url("/long")) + ", " +
        image("url", http_.url("/chunked")) + ", " + image("url", http_.url("/green.gif")) + ", " +
        image("url", without_scheme) + ", " + image("file", "huge.gif") + "]}");
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    EXPECT_EQ(wait_for_pixels({{GREEN, 20 * 10}, {RED, 0}}),
              (std::map<Rgb, int>{{GREEN, 20 * 10}, {RED, 0}}));
    EXPECT_EQ(close_window(program), 0);

    const std::string beyond =
        " pixels, beyond the limit of 16384 pixels a side and 16777216 pixels in all";
    const std::string too_long =
        "  the response is larger than 33554432 bytes, the most that a download may take";
    EXPECT_EQ(error_lines(program), (std::vector<std::string>{
                                        "ERROR:root:Unable to show image url0",
                                        "  30000x30000" + beyond,
                                        "ERROR:root:Unable to show image url1",
                                        "  40000x40000" + beyond,
                                        "ERROR:root:Unable to load image " + http_.url("/long"),
                                        too_long,
                                        "ERROR:root:Unable to load image " + http_.url("/chunked"),
                                        too_long,
                                        "ERROR:root:Unable to load image " + without_scheme,
                                        "  The address names no protocol: only http and https "
                                        "are taken",
                                        "ERROR:root:Unable to show image huge.gif",
                                        "  30000x30000" + beyond,
                                    }));
    EXPECT_EQ(http_.requests(), (std::vector<std::string>{"/huge.gif", "/huge.png", "/long",
                                                          "/chunked", "/green.gif"}));
    EXPECT_EQ(dir_.read("url0"), huge_gif);
    EXPECT_EQ(dir_.read("url1"), huge_png);
    EXPECT_EQ(dir_.read("url2"), "from an earlier run");
    EXPECT_FALSE(dir_.exists("url3"));
    EXPECT_EQ(dir_.read("url4"), green);
    EXPECT_FALSE(dir_.exists("url5"));
}

// The download file is replaced, also when a symbolic link stands at its name: the link's
// target keeps its bytes.
TEST_F(Elements, ASymbolicLinkAtTheDownloadFileIsReplacedNotFollowed) {
    const std::string green = support::solid_gif(12, 10, 12, 10, GREEN);
    http_.serve("/green.gif", picture_response(green));
    const std::filesystem::path target = dir_.write("kept", "not to be written");
    std::filesystem::create_symlink(target, dir_ / "url0");
    Program program = start(R"({"elements": [)" + image("url", http_.url("/green.gif")) + "]}");
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    EXPECT_EQ(wait_for_pixels({{GREEN, 12 * 10}}), (std::map<Rgb, int>{{GREEN, 12 * 10}}));
    EXPECT_EQ(close_window(program), 0);
    EXPECT_TRUE(error_lines(program).empty());
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "url0"));
    EXPECT_EQ(dir_.read("url0"), green);
    EXPECT_EQ(dir_.read("kept"), "not to be written");
}

// Redirections, relative ones among them, are followed ten times and no more.
TEST_F(Elements, TenRedirectionsAreFollowedAndAnEleventhFails) {
    const std::string red = solid_png(12, 8, RED);
    for (int hop = 0; hop < 10; ++hop) {
        http_.serve("/hop/" + std::to_string(hop),
                    support::redirect_to(std::to_string(hop + 1), hop % 2 ? 301 : 307));
    }
    http_.serve("/hop/10", picture_response(red));
    http_.serve("/loop", support::redirect_to("/loop"));
    Program program = start(R"({"elements": [)" + image("url", http_.url("/hop/0")) + ", " +
                            image("url", http_.url("/loop")) + "]}");
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    EXPECT_EQ(wait_for_pixels({{RED, 12 * 8}}), (std::map<Rgb, int>{{RED, 12 * 8}}));
    EXPECT_EQ(close_window(program), 0);
    EXPECT_EQ(dir_.read("url0"), red);
    EXPECT_FALSE(dir_.exists("url1"));
    EXPECT_EQ(error_lines(program),
              (std::vector<std::string>{"ERROR:root:Unable to load image " + http_.url("/loop"),
                                        "  Maximum (10) redirects followed"}));
    EXPECT_EQ(http_.requests().size(), 11u + 11u);
}

// The user's proxy setting (Internet Options) in the Wine prefix's registry, as WinHTTP reads
// it: the settings of the default connection, naming `proxy` and nothing automatic. Removed at
// the end, with the Windows default (auto-detection) back.
class UserProxySetting {
  public:
    explicit UserProxySetting(const std::string& proxy) {
        auto word = [](std::uint32_t value) {
            std::string bytes;
            for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
            return bytes;
        };
        // Version, counter, flags (1 direct, 2 a named proxy), then the proxy, the bypass list
        // and the auto-config address, each a length and its bytes.
        const std::string blob = word(0x46) + word(0) + word(0x3) + word(proxy.size()) + proxy +
                                 word(0) + word(0) + std::string(32, '\0');
        std::string hex;
        for (char c : blob) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[static_cast<unsigned char>(c) >> 4];
            hex += digits[static_cast<unsigned char>(c) & 0xF];
        }
        EXPECT_TRUE(registry({"add", KEY, "/v", VALUE, "/t", "REG_BINARY", "/d", hex, "/f"}));
    }
    UserProxySetting(const UserProxySetting&) = delete;
    UserProxySetting& operator=(const UserProxySetting&) = delete;
    ~UserProxySetting() { EXPECT_TRUE(registry({"delete", KEY, "/v", VALUE, "/f"})); }

  private:
    static constexpr const char* KEY =
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr const char* VALUE = "DefaultConnectionSettings";

    static bool registry(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {std::getenv("USER_CONTEXT_TEST_LAUNCHER"), "reg"});
        support::ToolResult result = support::run_tool(arguments, {}, std::chrono::seconds(60));
        if (!result.ok()) ADD_FAILURE() << "reg: " << result.err;
        return result.ok();
    }
};

// On Windows the downloads take the user's proxy: a loopback proxy serves the picture and a
// redirection to it, asked for in the absolute form, and the picture's own server is never
// asked. The pictures' host is named "localhost", which only the proxy sees: Wine's WinHTTP asks
// a proxy of the same host name in the origin form. Elsewhere the program takes no proxy from
// anywhere (the first test above).
TEST_F(Elements, DownloadsGoThroughTheUsersProxyOnWindows) {
    if (!support::on_windows_launcher()) GTEST_SKIP() << "only Windows has a proxy setting";
    support::HttpServer proxy;
    const std::string origin = "http://localhost:" + std::to_string(http_.port());
    const std::string red = solid_png(40, 30, RED);
    const std::string blue = solid_png(20, 50, BLUE);
    proxy.serve(origin + "/red.png", picture_response(red));
    proxy.serve(origin + "/moved", support::redirect_to("/blue.png"));
    proxy.serve(origin + "/blue.png", picture_response(blue));
    const UserProxySetting setting("127.0.0.1:" + std::to_string(proxy.port()));
    Program program = start(R"({"elements": [)" + image("url", origin + "/red.png") + ", " +
                            image("url", origin + "/moved") + "]}");
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    EXPECT_EQ(wait_for_pixels({{RED, 40 * 30}, {BLUE, 20 * 50}}),
              (std::map<Rgb, int>{{RED, 40 * 30}, {BLUE, 20 * 50}}));
    EXPECT_EQ(close_window(program), 0);
    EXPECT_EQ(error_lines(program), std::vector<std::string>{});
    EXPECT_EQ(proxy.requests(), (std::vector<std::string>{origin + "/red.png", origin + "/moved",
                                                          origin + "/blue.png"}));
    EXPECT_EQ(http_.requests(), std::vector<std::string>{});
}

// Both images have the index 0 and share the download file; each shows its own picture.
TEST_F(Elements, PanelAndRowShareUrl0) {
    const std::string red = solid_png(10, 10, RED);
    const std::string blue = solid_png(12, 12, BLUE);
    http_.serve("/first", picture_response(red));
    http_.serve("/second", picture_response(blue));
    dir_.write("url0", "from an earlier run");
    Program program = start(R"({"elements": [)" + image("url", http_.url("/first")) +
                            R"(, {"type": "horizontal_layout", "elements": [)" +
                            image("url", http_.url("/second")) + "]}]}");
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    EXPECT_EQ(wait_for_pixels({{RED, 100}, {BLUE, 144}}),
              (std::map<Rgb, int>{{RED, 100}, {BLUE, 144}}));
    EXPECT_EQ(close_window(program), 0);
    EXPECT_EQ(http_.requests(), (std::vector<std::string>{"/first", "/second"}));
    EXPECT_EQ(dir_.read("url0"), blue);
    EXPECT_TRUE(error_lines(program).empty());
}

// Tab moves from entry to entry in build order, the row's entry included; typing replaces the
// text that Tab selected, unless the cursor is moved first.
TEST_F(Elements, TypedInputsReachTheAnswer) {
    Program program = start(R"({"elements": [
        {"type": "text", "text": "Who are you?"},
        {"type": "input", "name": "first", "value": "pre"},
        {"type": "horizontal_layout", "elements": [
            {"type": "text", "text": "Code"}, {"type": "input", "name": "code", "value": "x"}]},
        {"type": "input", "value": 42},
        {"type": "input", "name": "code"}]})");
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    auto window = support::wait_for_window("VORQ", server_->display());
    ASSERT_TRUE(window);
    const std::string& display = server_->display();
    ASSERT_TRUE(support::xdotool({"windowactivate", "--sync", *window}, display).ok());
    for (const std::vector<std::string>& keys :
         std::vector<std::vector<std::string>>{{"key", "Tab", "End"},
                                               {"type", "set"},
                                               {"key", "Tab"},
                                               {"type", "4711"},
                                               {"key", "Tab"},
                                               {"type", "17"},
                                               {"key", "Tab"},
                                               {"type", "say \"hi\" \\o/"}}) {
        ASSERT_TRUE(support::xdotool(keys, display).ok());
    }
    EXPECT_EQ(close_window(program), 0);
    // The later "code" entry takes the name's first place, before the entry without a name.
    const std::string answer = R"({"first": "preset", "code": "say \"hi\" \\o/", "null": "17"})";
    EXPECT_EQ(dir_.read("answer.json"), answer);
    EXPECT_EQ(support::parse_answer(dir_ / "answer.json"), nlohmann::ordered_json::parse(answer));
}

// Thousands of nested rows: the rows beyond the cap show one failure label, and what lies
// within it still answers.
TEST_F(Elements, DeepRowsAreCappedAndTheAnswerWritten) {
    const int levels = 3000;
    std::string description = R"({"elements": [)";
    for (int level = 0; level < levels; ++level) {
        description += R"({"type": "horizontal_layout", "elements": [)";
        if (level == 50) description += R"({"type": "input", "name": "deep", "value": "kept"}, )";
    }
    description += R"({"type": "text", "text": "bottom"})";
    for (int level = 0; level < levels; ++level) description += "]}";
    description += "]}";
    Program program = start(description);
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    EXPECT_EQ(close_window(program), 0);
    EXPECT_EQ(
        error_lines(program),
        std::vector<std::string>{"ERROR:root:Unable to show a row nested deeper than 100 levels"});
    EXPECT_EQ(dir_.read("answer.json"), R"({"deep": "kept"})");
}

}  // namespace
