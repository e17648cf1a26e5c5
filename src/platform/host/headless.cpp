#include "platform/host/headless.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <variant>

#include "platform/host/clock.h"
#include "platform/host/env.h"
#include "platform/host/events.h"
#include "platform/host/files.h"
#include "platform/host/names.h"
#include "platform/pc/mouse_driver.h"

namespace host::headless {
namespace {

namespace step {
struct Key {
    uint8_t code;
};
struct Extended {
    uint8_t scan;
};
struct Motion {
    double dx, dy;
};
struct Button {
    int button;
    bool down;
};
struct Click {
    int button;
};
struct Pause {
    uint64_t ns;
};
struct Idle {
    int waits;
};  // waits left
struct Dump {
    std::string path;
};
struct Close {};
}  // namespace step

using Step = std::variant<step::Key, step::Extended, step::Motion, step::Button, step::Click, step::Pause, step::Idle,
                          step::Dump, step::Close>;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// C++20 deduces this itself, but Clang before 17 does not yet.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Hands an input step to the program's event loop.
void deliver(const Step& s) {
    std::visit(Overloaded{
                   [](const step::Key& k) { events::key(k.code); },
                   [](const step::Extended& e) { events::extended(e.scan); },
                   [](const step::Motion& m) { events::mouse_motion(m.dx, m.dy); },
                   [](const step::Button& b) { events::mouse_button(b.button, b.down); },
                   [](const step::Click& c) {
                       events::mouse_button(c.button, true);
                       events::mouse_button(c.button, false);
                   },
                   [](const step::Close&) { events::close_requested(); },
                   // A wait that ends with nothing new; pauses and dumps are no input and never
                   // come here.
                   [](const step::Idle&) {},
                   [](const step::Pause&) {},
                   [](const step::Dump&) {},
               },
               s);
}

// Far more than any test needs; a script is read whole before the program starts.
constexpr off_t kMaxScriptBytes = 1 << 20;

class HeadlessHost final : public Host {
public:
    explicit HeadlessHost(bool text_mode_keys) : text_mode_keys_(text_mode_keys) {}
    ~HeadlessHost() override;

    void open() override {
        if (!open_) ++opens_;
        open_ = true;
    }
    void close() override { open_ = false; }
    bool is_open() const override { return open_; }

    void poll() override {}
    void wait_events(uint64_t deadline_ns) override { nap_until(deadline_ns); }

    bool await_input(uint64_t deadline_ns) override {
        for (;;) {
            uint64_t now = clock::now_ns();
            uint64_t report = pc::mouse_driver::next_report_ns();
            if (report <= now) return true;  // the program's next poll takes it
            if (pausing_) {
                if (now < resume_ns_) {
                    nap_until(std::min({deadline_ns, report, resume_ns_}));
                    if (clock::now_ns() < resume_ns_) return true;
                }
                pausing_ = false;
                prompt_ = true;
                continue;
            }
            if (!steps_.empty()) {
                if (const auto* pause = std::get_if<step::Pause>(&steps_.front())) {
                    pausing_ = true;
                    resume_ns_ = now + pause->ns;
                    steps_.pop_front();
                    continue;
                }
            }
            // The user's next step waits until the driver has told the program what came before
            // (nor does the script end before that).
            if (report != UINT64_MAX && (!prompt_ || steps_.empty())) {
                nap_until(std::min(deadline_ns, report));
                return true;
            }
            if (steps_.empty() && idle_) {
                idle_();
                if (!steps_.empty()) continue;
            }
            if (steps_.empty()) {
                events::close_requested();
                return true;
            }
            if (auto* idle = std::get_if<step::Idle>(&steps_.front()); idle && idle->waits > 1) {
                // A run of waits is one step that counts down, whatever its length.
                --idle->waits;
                prompt_ = false;
                return true;
            }
            Step s = std::move(steps_.front());
            steps_.pop_front();
            if (const auto* dump = std::get_if<step::Dump>(&s)) {
                if (!write_ppm(dump->path, frame_))
                    std::fprintf(stderr, "tolvar: cannot write the frame to %s\n", shown_name(dump->path).c_str());
                continue;  // not an input: the next step follows at once
            }
            prompt_ = false;
            deliver(s);
            return true;
        }
    }

    void present(const std::vector<uint32_t>& rgb, int width, int height) override {
        frame_.width = width;
        frame_.height = height;
        frame_.pixels = rgb;
    }
    void present_rows(const std::vector<uint32_t>& rgb, int width, int height, int first_row, int rows) override {
        if (width != frame_.width || height != frame_.height) return present(rgb, width, height);
        auto from = rgb.begin() + ptrdiff_t(first_row) * width;
        std::copy(from, from + ptrdiff_t(rows) * width, frame_.pixels.begin() + ptrdiff_t(first_row) * width);
    }
    bool needs_redraw() const override { return false; }
    uint64_t refresh_ns() const override { return 0; }
    bool keys_in_text_mode() const override { return text_mode_keys_; }

    // The program's own sleeps, on the real clock, end at a quit signal, as the window's waits
    // do: a long pause must not hold the end back. -1 (in-process hosts): plain sleeps.
    int quit_fd_ = -1;

    std::deque<Step> steps_;
    std::function<void()> idle_;
    Frame frame_;
    int opens_ = 0;

private:
    void nap_until(uint64_t deadline_ns) {
        if (quit_fd_ < 0 || &clock::wall() != &clock::real()) return clock::sleep_until(deadline_ns);
        for (;;) {
            uint64_t now = clock::now_ns();
            if (now >= deadline_ns) return;
            uint64_t gap = std::min<uint64_t>(deadline_ns - now, INT64_MAX);
            timespec ts{static_cast<time_t>(gap / 1000000000u), static_cast<long>(gap % 1000000000u)};
            pollfd fd{quit_fd_, POLLIN, 0};
            int n = ppoll(&fd, 1, &ts, nullptr);
            // The signal handler has raised the quit flag: the event loop ends the program as
            // soon as this wait returns. The byte stays, so every later nap returns at once too.
            if (n > 0) return;
            if (n < 0 && errno != EINTR) return clock::sleep_until(deadline_ns);
        }
    }

    bool text_mode_keys_;
    bool open_ = false;
    bool pausing_ = false;
    uint64_t resume_ns_ = 0;
    bool prompt_ = false;  // a pause just ended: the next step does not wait for the driver
};

HeadlessHost* g_current = nullptr;  // the one install() made, while it lives

HeadlessHost::~HeadlessHost() {
    if (g_current == this) g_current = nullptr;
}

HeadlessHost* active() { return g_current && current_host() == g_current ? g_current : nullptr; }

void add(Step s) {
    if (HeadlessHost* h = active()) h->steps_.push_back(std::move(s));
}

bool parse_number(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(v) && std::fabs(v) <= 1e6;
}

bool parse_button(const std::string& s, int& b) {
    if (s == "left")
        b = 0;
    else if (s == "right")
        b = 1;
    else if (s == "middle")
        b = 2;
    else
        return false;
    return true;
}

// Parses one script line into steps; an empty string when it is fine, else the reason.
std::string parse_line(const std::string& line, std::deque<Step>& steps) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') return {};
    size_t cmd_end = line.find_first_of(" \t", start);
    std::string cmd = line.substr(start, cmd_end == std::string::npos ? std::string::npos : cmd_end - start);
    std::string rest;
    if (cmd_end != std::string::npos) rest = line.substr(cmd_end + 1);
    std::vector<std::string> args;
    {
        std::istringstream words(rest);
        std::string w;
        while (words >> w)
            args.push_back(w);
    }
    auto want = [&](size_t n) { return args.size() == n; };
    if (cmd == "key" || cmd == "ext") {
        int v;
        if (!want(1) || !env::parse_whole(args[0], 0, 255, v)) return cmd + " needs one code from 0 to 255";
        uint8_t code = static_cast<uint8_t>(v);
        if (cmd == "key")
            steps.push_back(step::Key{code});
        else
            steps.push_back(step::Extended{code});
    } else if (cmd == "text") {
        if (rest.empty()) return "text needs the characters to type";
        for (char c : rest)
            steps.push_back(step::Key{static_cast<uint8_t>(c)});
    } else if (cmd == "move") {
        double dx, dy;
        if (!want(2) || !parse_number(args[0], dx) || !parse_number(args[1], dy))
            return "move needs two numbers, DX and DY";
        steps.push_back(step::Motion{dx, dy});
    } else if (cmd == "down" || cmd == "up" || cmd == "click") {
        int b;
        if (!want(1) || !parse_button(args[0], b)) return cmd + " needs left, right or middle";
        if (cmd == "click")
            steps.push_back(step::Click{b});
        else
            steps.push_back(step::Button{b, cmd == "down"});
    } else if (cmd == "pause") {
        double ms;
        if (!want(1) || !parse_number(args[0], ms) || ms < 0 || ms > 10000)
            return "pause needs milliseconds from 0 to 10000";
        steps.push_back(step::Pause{static_cast<uint64_t>(std::llround(ms * 1e6))});
    } else if (cmd == "idle") {
        int n = 1;
        if (args.size() > 1 || (want(1) && !env::parse_whole(args[0], 1, 1000000, n)))
            return "idle takes one count from 1 to 1000000";
        steps.push_back(step::Idle{n});
    } else if (cmd == "dump") {
        if (!want(1)) return "dump needs one file name";
        steps.push_back(step::Dump{args[0]});
    } else if (cmd == "close") {
        if (!want(0)) return "close takes nothing";
        steps.push_back(step::Close{});
    } else {
        return "unknown step '" + cmd + "'";
    }
    return {};
}

}  // namespace

void install(bool text_mode_keys, const Settings& settings) {
    auto host = std::make_unique<HeadlessHost>(text_mode_keys);
    g_current = host.get();
    use_host(std::move(host));
    pc::mouse_driver::set_available(settings.mouse);
}

void key(uint8_t code) { add(step::Key{code}); }
void extended(uint8_t scan) { add(step::Extended{scan}); }
void text(std::string_view keys) {
    for (char c : keys)
        key(static_cast<uint8_t>(c));
}
void motion(double dx, double dy) { add(step::Motion{dx, dy}); }
void button(int b, bool down) { add(step::Button{b, down}); }
void click(int b) { add(step::Click{b}); }
void pause(uint64_t ns) { add(step::Pause{ns}); }
void idle(int waits) {
    if (waits > 0) add(step::Idle{waits});
}
void close() { add(step::Close{}); }
size_t steps_left() { return active() ? active()->steps_.size() : 0; }

void on_idle(std::function<void()> callback) {
    if (HeadlessHost* h = active()) h->idle_ = std::move(callback);
}

const Frame& frame() {
    static const Frame none;
    return active() ? active()->frame_ : none;
}
bool window_open() { return active() && active()->is_open(); }
int window_opens() { return active() ? active()->opens_ : 0; }

bool write_ppm(const std::string& path, const Frame& frame) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
    std::string rgb;
    rgb.reserve(frame.pixels.size() * 3);
    for (uint32_t p : frame.pixels) {
        rgb.push_back(static_cast<char>(p >> 16));
        rgb.push_back(static_cast<char>(p >> 8));
        rgb.push_back(static_cast<char>(p));
    }
    out.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
    return static_cast<bool>(out.flush());
}

std::unique_ptr<Host> from_script_text(std::string_view script, std::string& error) {
    auto host = std::make_unique<HeadlessHost>(false);
    host->quit_fd_ = events::quit_signal_fd();
    std::istringstream lines{std::string(script)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string why = parse_line(line, host->steps_);
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            return nullptr;
        }
    }
    return host;
}

std::unique_ptr<Host> from_script(const std::string& path, std::string& error) {
    // Only a plain file, opened without waiting: a named pipe or a device could hold the start
    // up or feed it without end, a directory would read as an empty script.
    bool not_plain = false;
    const Descriptor fd(open_plain(path.c_str(), &not_plain));
    if (!fd) {
        error = not_plain ? "not a regular file" : "cannot read it";
        return nullptr;
    }
    std::string text;
    // Read up to one byte past the bound, whatever the file's size said a moment ago.
    char buf[65536];
    ssize_t n;
    while (static_cast<off_t>(text.size()) <= kMaxScriptBytes && (n = read(fd.get(), buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read it";
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    if (error.empty() && static_cast<off_t>(text.size()) > kMaxScriptBytes)
        error = "larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
    if (!error.empty()) return nullptr;
    return from_script_text(text, error);
}

}  // namespace host::headless
