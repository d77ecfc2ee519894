#pragma once

// The built program in a real terminal emulator: xterm on a private Xvfb display. Keys are
// typed through XTEST into the focused window (xdotool key; xterm ignores synthetic events),
// and the screen is read back as pixels: xwd takes the window, ImageMagick turns it into
// RGB. Every tool runs under `timeout`, and every wait for the screen is bounded.

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/host_process.h"
#include "tests/harness/process.h"

namespace voltab::e2e {

using Rgb = uint32_t;  // 0xRRGGBB

inline constexpr std::chrono::milliseconds x_start_timeout{10000};
inline constexpr std::chrono::milliseconds pixel_timeout{15000};
inline constexpr std::chrono::milliseconds pixel_poll{100};
inline constexpr const char* tool_limit_s = "10";  // for `timeout`: no tool call hangs the test

inline std::string rgb_text(Rgb rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", unsigned(rgb & 0xFFFFFF));
    return text;
}

// A process that runs beside the test, its standard output and error in `log`: stopped
// (SIGTERM, then SIGKILL) and waited for at the end. It inherits the test's descriptors that
// are not close-on-exec.
inline harness::Process background_process(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& env,
                                           const std::filesystem::path& log) {
    return harness::Process(harness::Spawn{.argv = argv,
                                           .env = env,
                                           .out = harness::Stream::file(log),
                                           .err = harness::Stream::same_as_out()});
}

// The window's pixels, as ImageMagick gives them in binary PPM.
class Screenshot {
  public:
    static std::optional<Screenshot> parse_ppm(const std::string& data) {
        // "P6", width, height and the largest value, apart by blanks and "#" comments to the
        // line's end, then one blank and the pixels.
        size_t at = 0;
        auto token = [&]() {
            for (;;) {
                while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at]))) {
                    ++at;
                }
                if (at < data.size() && data[at] == '#') {
                    at = data.find('\n', at);
                    at = at == std::string::npos ? data.size() : at;
                    continue;
                }
                break;
            }
            size_t start = at;
            while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) {
                ++at;
            }
            return data.substr(start, at - start);
        };
        const std::string magic = token();
        const std::string width = token();
        const std::string height = token();
        const std::string maxval = token();
        if (magic != "P6" || maxval != "255" || width.empty() || height.empty() ||
            width.find_first_not_of("0123456789") != std::string::npos ||
            height.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        Screenshot shot;
        shot.width_ = std::stoi(width);
        shot.height_ = std::stoi(height);
        const size_t start = at + 1;
        const size_t size = size_t(shot.width_) * size_t(shot.height_) * 3;
        if (data.size() < start + size) {
            return std::nullopt;
        }
        shot.rgb_ = data.substr(start, size);
        return shot;
    }

    int width() const { return width_; }
    int height() const { return height_; }

    Rgb at(int x, int y) const {
        size_t i = (size_t(y) * size_t(width_) + size_t(x)) * 3;
        return Rgb(uint8_t(rgb_[i])) << 16 | Rgb(uint8_t(rgb_[i + 1])) << 8 |
               Rgb(uint8_t(rgb_[i + 2]));
    }

    // The colours of the pixels of text cell (row, col), from 1, and how many of each.
    std::map<Rgb, int> cell(int row, int col) const {
        const int w = width_ / columns;
        const int h = height_ / rows;
        std::map<Rgb, int> out;
        for (int y = (row - 1) * h; y < row * h; ++y) {
            for (int x = (col - 1) * w; x < col * w; ++x) {
                ++out[at(x, y)];
            }
        }
        return out;
    }

    static constexpr int columns = 80;
    static constexpr int rows = 25;

  private:
    int width_ = 0;
    int height_ = 0;
    std::string rgb_;
};

inline std::string describe(const std::map<Rgb, int>& colours) {
    std::string out;
    for (const auto& [rgb, count] : colours) {
        out += (out.empty() ? "" : ", ") + rgb_text(rgb) + " x " + std::to_string(count);
    }
    return out;
}

// Every pixel of the cell in `bg`.
inline bool blank_in(const Screenshot& s, int row, int col, Rgb bg) {
    auto colours = s.cell(row, col);
    return colours.size() == 1 && colours.begin()->first == bg;
}

// A glyph in `fg` on `bg`: those two colours and no other.
inline bool glyph_in(const Screenshot& s, int row, int col, Rgb fg, Rgb bg) {
    auto colours = s.cell(row, col);
    return colours.size() == 2 && colours.contains(fg) && colours.contains(bg);
}

struct XtermOptions {
    std::filesystem::path cwd = "/";
    // The program's environment besides PATH, HOME, LANG and TERM (xterm's).
    std::map<std::string, std::string> env;
    std::string program;
    // Run by the shell after the program, which has written its status to a file first.
    std::string after;
    // xterm's terminal type (TERM), and options of its own such as its colours.
    std::string term = "xterm-256color";
    // The locale of xterm and the program (LANG): xterm is in UTF-8 where it names UTF-8.
    std::string lang = "C.UTF-8";
    std::vector<std::string> xterm_options;
};

class XtermSession {
  public:
    explicit XtermSession(const XtermOptions& options) {
        if (auto missing = missing_tool()) {
            failure_ = *missing + " is not installed (scripts/setup-packages installs it)";
            unavailable_ = true;
            return;
        }
        if (!start_display()) {
            return;
        }
        status_file_ = scratch_.path() / "status";
        std::vector<std::string> argv{"xterm",     "-b",        "0",   "-bw",       "0",
                                      "-geometry", "80x25+0+0", "-tn", options.term};
        if (options.lang.find("UTF-8") != std::string::npos) {
            argv.push_back("-u8");
        }
        argv.insert(argv.end(), options.xterm_options.begin(), options.xterm_options.end());
        argv.insert(argv.end(), {"-e", "/bin/sh", "-c", script(options)});
        xterm_ =
            background_process(argv, x_environment(options.lang), scratch_.path() / "xterm.log");
        if (!xterm_.started()) {
            failure_ = "xterm did not start: " + xterm_.error();
            return;
        }
        auto deadline = std::chrono::steady_clock::now() + x_start_timeout;
        while (window_.empty() && std::chrono::steady_clock::now() < deadline) {
            ProcessResult r = tool({"xdotool", "search", "--class", "xterm"});
            std::istringstream ids(r.out);
            ids >> window_;
            if (window_.empty()) {
                std::this_thread::sleep_for(pixel_poll);
            }
        }
        if (window_.empty()) {
            failure_ = "no xterm window appeared within 10 s: " + log("xterm.log");
            return;
        }
        // No window manager: the keyboard goes where the focus is set and the pointer stands.
        tool({"xdotool", "mousemove", "40", "40"});
        tool({"xdotool", "windowfocus", window_});
    }

    ~XtermSession() {
        xterm_.end();
        xvfb_.end();
    }

    XtermSession(const XtermSession&) = delete;
    XtermSession& operator=(const XtermSession&) = delete;

    // Empty when the session is up; else why not.
    const std::string& failure() const { return failure_; }
    // The session cannot be had on this machine: a tool is missing or Xvfb cannot start.
    bool unavailable() const { return unavailable_; }

    // A key as X names it ("F1", "alt+F1", "Down", "Escape", "y"), typed into the focused
    // window through XTEST.
    testing::AssertionResult key(const std::string& name) {
        ProcessResult r = tool({"xdotool", "key", name});
        if (r.status != 0) {
            return testing::AssertionFailure() << "xdotool key " << name << ": " << r.err;
        }
        return testing::AssertionSuccess();
    }

    std::optional<Screenshot> screenshot(std::string& error) {
        const auto file = scratch_.path() / "window.xwd";
        ProcessResult grab = tool({"xwd", "-silent", "-id", window_, "-out", file.string()});
        if (grab.status != 0) {
            error = "xwd: " + grab.err;
            return std::nullopt;
        }
        ProcessResult ppm = tool({"convert", "xwd:" + file.string(), "-depth", "8", "ppm:-"});
        if (ppm.status != 0) {
            error = "convert: " + ppm.err;
            return std::nullopt;
        }
        auto shot = Screenshot::parse_ppm(ppm.out);
        if (!shot) {
            error = "convert gave no PPM picture (" + std::to_string(ppm.out.size()) + " bytes)";
            return std::nullopt;
        }
        if (shot->width() % Screenshot::columns != 0 || shot->height() % Screenshot::rows != 0) {
            error = "the window, " + std::to_string(shot->width()) + " x " +
                    std::to_string(shot->height()) + " pixels, is no picture of 80 x 25 cells";
            return std::nullopt;
        }
        return shot;
    }

    // Screenshots every 100 ms until `ready` holds, for at most `timeout`; the last one taken
    // stays in last_screenshot(). A window still being mapped gives none: tried again.
    testing::AssertionResult wait_for(const std::string& what,
                                      const std::function<bool(const Screenshot&)>& ready,
                                      std::chrono::milliseconds timeout = pixel_timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            std::string error;
            if (auto shot = screenshot(error)) {
                last_ = std::move(*shot);
                if (ready(last_)) {
                    return testing::AssertionSuccess();
                }
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return testing::AssertionFailure()
                       << "gave up after " << timeout.count() << " ms waiting for " << what
                       << (error.empty() ? "" : ": " + error) << kept_screenshot();
            }
            std::this_thread::sleep_for(pixel_poll);
        }
    }

    // The latest screenshot (an empty one before any was taken).
    const Screenshot& last_screenshot() const { return last_; }

    // The program's exit status, once it has ended (at most `timeout`).
    std::optional<int> wait_for_status(std::chrono::milliseconds timeout = pixel_timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto text = read_text_file(status_file_); text && !text->empty()) {
                return std::stoi(*text);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(pixel_poll);
        }
    }

  private:
    static std::optional<std::string> missing_tool() {
        for (const char* name : {"Xvfb", "xterm", "xdotool", "xwd", "convert", "timeout"}) {
            if (!harness::find_on_path(name)) {
                return std::string(name);
            }
        }
        return std::nullopt;
    }

    // Xvfb picks a free display and names it on a pipe once it accepts clients.
    bool start_display() {
        int fds[2];
        if (pipe(fds) != 0) {
            failure_ = "pipe failed";
            return false;
        }
        std::vector<std::string> argv{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                      "-screen",   "0",          "800x600x24",
                                      "-nolisten", "tcp",        "-noreset"};
        xvfb_ = background_process(argv, inherited_environment({"DISPLAY"}),
                                   scratch_.path() / "xvfb.log");
        close(fds[1]);
        std::string number;
        auto deadline = std::chrono::steady_clock::now() + x_start_timeout;
        while (xvfb_.started() && number.find('\n') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
                break;
            }
            char buffer[32];
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;  // Xvfb ended
            }
            number.append(buffer, size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            unavailable_ = true;
            failure_ = "Xvfb cannot start here: " + log("xvfb.log");
            return false;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    std::vector<std::string> x_environment(const std::string& lang = "C.UTF-8") const {
        return {"DISPLAY=" + display_, "PATH=/usr/local/bin:/usr/bin:/bin",
                "HOME=" + scratch_.path().string(), "LANG=" + lang};
    }

    ProcessResult tool(std::vector<std::string> argv) const {
        argv.insert(argv.begin(), {"timeout", tool_limit_s});
        return run_process(argv, x_environment());
    }

    std::string script(const XtermOptions& options) const {
        std::string program_env =
            "env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=" + shell_quote(options.lang);
        program_env += " HOME=" + shell_quote(options.cwd.string()) + " TERM=\"$TERM\"";
        for (const auto& [name, value] : options.env) {
            program_env += " " + shell_quote(name + "=" + value);
        }
        const std::string status = shell_quote(status_file_.string());
        return "cd " + shell_quote(options.cwd.string()) + " || exit 1\n" + program_env + " " +
               shell_quote(options.program) + "\n" + "echo $? > " + status + ".new && mv " +
               status + ".new " + status + "\n" + options.after + "\nexec sleep 600\n";
    }

    // The window as the last screenshot took it, kept as a picture in the build tree for
    // whoever reads the failure.
    std::string kept_screenshot() const {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "x";
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.') {
                ch = '_';
            }
        }
        const std::filesystem::path dir = VOLTAB_BINARY_DIR "/Testing/Temporary";
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        const auto picture = dir / (name + ".png");
        const auto file = scratch_.path() / "window.xwd";
        if (tool({"convert", "xwd:" + file.string(), picture.string()}).status != 0) {
            return "";
        }
        return "; the last screenshot: " + picture.string();
    }

    std::string log(const std::string& name) const {
        std::string text = read_text_file(scratch_.path() / name).value_or("");
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        return text.empty() ? "(nothing in " + name + ")" : text;
    }

    ScratchDir scratch_;
    harness::Process xvfb_;
    harness::Process xterm_;
    std::string display_;
    std::string window_;
    std::filesystem::path status_file_;
    std::string failure_;
    bool unavailable_ = false;
    Screenshot last_;
};

}  // namespace voltab::e2e
