// The window of the graphics modes, with SDL2: the only file that talks to SDL.
#include <SDL.h>
#include <SDL_loadso.h>
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "messages/messages.h"
#include "platform/host/clock.h"
#include "platform/host/env.h"
#include "platform/host/events.h"
#include "platform/host/exit.h"
#include "platform/host/host.h"
#include "platform/host/names.h"
#include "platform/host/settings.h"
#include "platform/host/terminal.h"
#include "platform/pc/keymap.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/vga.h"

struct _XDisplay;  // Xlib's Display

namespace host {
namespace {

using pc::keymap::Key;

// An SDL object destroyed with its owner, or when another takes its place; it converts to the
// raw pointer that SDL's calls take.
template <class T, void (*Destroy)(T*)>
class Owned {
public:
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(nullptr); }
    Owned& operator=(T* object) {
        reset(object);
        return *this;
    }
    operator T*() const { return object_; }

private:
    void reset(T* object) {
        if (object_ != nullptr && object_ != object) Destroy(object_);
        object_ = object;
    }
    T* object_ = nullptr;
};

constexpr uint64_t kMs = 1'000'000;
// A window manager moves a new or resized window into its frame within this time; a move later
// than that is the user's.
constexpr uint64_t kSettleNs = 500 * kMs;

[[noreturn]] void no_window(const char* what) {
    std::string reason = SDL_GetError();
    if (reason.empty()) reason = what;
    std::fflush(stdout);
    terminal::restore();
    std::fprintf(stderr, msg::kNoWindow, reason.c_str());
    host::exit_program(0);
}

// The key an SDL key press stands for, and the letter or digit on it.
Key translate(SDL_Keycode sym, uint16_t mod, char& ch) {
    ch = 0;
    bool numlock = mod & KMOD_NUM;
    switch (sym) {
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;
        case SDLK_INSERT: return Key::Insert;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_TAB: return Key::Tab;
        // Without Num Lock the keypad is the cursor block; with it, it types digits.
        case SDLK_KP_8: return numlock ? Key::Printable : Key::Up;
        case SDLK_KP_2: return numlock ? Key::Printable : Key::Down;
        case SDLK_KP_4: return numlock ? Key::Printable : Key::Left;
        case SDLK_KP_6: return numlock ? Key::Printable : Key::Right;
        case SDLK_KP_7: return numlock ? Key::Printable : Key::Home;
        case SDLK_KP_1: return numlock ? Key::Printable : Key::End;
        case SDLK_KP_9: return numlock ? Key::Printable : Key::PageUp;
        case SDLK_KP_3: return numlock ? Key::Printable : Key::PageDown;
        case SDLK_KP_0: return numlock ? Key::Printable : Key::Insert;
        case SDLK_KP_PERIOD: return numlock ? Key::Printable : Key::Delete;
        default: break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (sym - SDLK_F1));
    if (sym >= 'a' && sym <= 'z') {
        ch = static_cast<char>(sym);
        return Key::Letter;
    }
    if (sym >= '0' && sym <= '9') {
        ch = static_cast<char>(sym);
        return Key::Digit;
    }
    if (!(sym & SDLK_SCANCODE_MASK) && sym >= 32 && sym != 127) return Key::Printable;
    if (sym >= SDLK_KP_DIVIDE && sym <= SDLK_KP_EQUALSAS400) return Key::Printable;
    return Key::None;
}

bool is_modifier(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK: return true;
        default: return false;
    }
}

int driver_button(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

// ---- Losing the X server ----
// When the connection to the X server breaks (the server ended, the session went away), Xlib
// calls its I/O error handler, which must not return. Xlib's own exits with status 1, and the
// exit handlers then close the window over the dead connection, where SDL waits for ever for an
// answer that never comes. Ours ends the program at once, as an orderly end would leave it: no
// window is left to put back in text mode, and nothing may talk to the display any more.
// Xlib is reached through the library SDL already loaded, so that no X header (whose macros
// clash with ordinary names) and no link of our own is needed.
struct DisplayLossHandler {
    using IOErrorHandler = int (*)(::_XDisplay*);
    using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
    void* xlib = nullptr;
    SetIOErrorHandler set = nullptr;
    IOErrorHandler previous = nullptr;
};

int on_display_lost(::_XDisplay*) {
    terminal::restore();
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::fputs(msg::kLostDisplay, stderr);
    _exit(0);
}

DisplayLossHandler end_on_display_loss() {
    DisplayLossHandler h;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return h;
    h.xlib = SDL_LoadObject("libX11.so.6");
    if (!h.xlib) return h;
    h.set = reinterpret_cast<DisplayLossHandler::SetIOErrorHandler>(SDL_LoadFunction(h.xlib, "XSetIOErrorHandler"));
    if (h.set) h.previous = h.set(on_display_lost);
    return h;
}

// ---- A wake-up that finds the window gone ----
// SDL ends its own wait for events by sending an event to the window over a second connection.
// When the key that woke it ends the program, the window may be destroyed before the server gets
// to that event; the server then answers BadWindow on that connection, and Xlib's default
// handler, run when SDL closes the connection at the very end, would end the program with status
// 1. That answer is harmless and is ignored; every other error goes on to Xlib's handler. Set
// before SDL's video starts, so that SDL keeps it as the handler it puts back when it stops.
struct XErrorReport {  // Xlib's XErrorEvent
    int type;
    ::_XDisplay* display;
    unsigned long resourceid;
    unsigned long serial;
    unsigned char error_code, request_code, minor_code;
};
using XErrorHandler = int (*)(::_XDisplay*, XErrorReport*);
XErrorHandler g_xlib_error_handler = nullptr;

int on_x_error(::_XDisplay* display, XErrorReport* error) {
    constexpr unsigned char kBadWindow = 3, kSendEvent = 25;
    if (error->error_code == kBadWindow && error->request_code == kSendEvent) return 0;
    return g_xlib_error_handler ? g_xlib_error_handler(display, error) : 0;
}

void ignore_wakeups_of_gone_windows() {
    static bool installed = false;
    if (installed) return;
    // Kept loaded for the rest of the run: the handler stays Xlib's.
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib) return;
    auto set = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(SDL_LoadFunction(xlib, "XSetErrorHandler"));
    if (!set) return;
    installed = true;
    g_xlib_error_handler = set(on_x_error);
}

// ---- Which renderer ----
// SDL's accelerated renderer is OpenGL. Where OpenGL is itself drawn by the processor (Mesa's
// llvmpipe, softpipe or swrast: Xvfb, VNC and remote X servers, machines without a GPU) it takes
// about a tenth of a second to start and several times the processor time per frame of SDL's own
// software renderer (tools/renderer_cost.sh). That is told without making a renderer: a GPU is a
// render node in /dev/dri (or NVIDIA's device), and an X server that lets its clients draw on it
// directly says so with the DRI3, DRI2 or NV-GLX extension.
bool software_gl_asked_for() {
    if (env::flag("LIBGL_ALWAYS_SOFTWARE")) return true;
    const char* g = std::getenv("GALLIUM_DRIVER");
    return g && (std::strcmp(g, "llvmpipe") == 0 || std::strcmp(g, "softpipe") == 0 || std::strcmp(g, "swrast") == 0);
}

bool has_gpu_device() {
    if (access("/dev/nvidia0", R_OK | W_OK) == 0) return true;
    glob_t g{};
    bool found = false;
    if (glob("/dev/dri/renderD*", 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc && !found; ++i)
            found = access(g.gl_pathv[i], R_OK | W_OK) == 0;
    globfree(&g);
    return found;
}

// An X display on another machine ("host:0", and ssh's "localhost:10") gets no direct rendering.
bool remote_x_display(const char* display) {
    const char* colon = std::strrchr(display, ':');
    if (!colon || colon == display) return false;
    std::string host(display, static_cast<size_t>(colon - display));
    return host != "unix";
}

// Decodes one UTF-8 character from s, advancing it; 0xFFFD for a broken one.
char32_t next_utf8(const unsigned char*& s) {
    unsigned char b = *s++;
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    char32_t c = b & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((*s & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (*s++ & 0x3F);
    }
    return c;
}

// ---- Waking the window's wait on a quit signal ----
// SDL waits for the window's events inside the X connection, where a signal does not end the
// wait, and nothing SDL offers may be called from a signal handler. So a thread of its own
// watches the descriptor that every quit signal makes readable and puts an event on the
// window's queue, which ends the wait at once: the wait needs no time-out to notice a signal.
class QuitWaker {
public:
    void start() {
        int quit_fd = events::quit_signal_fd();
        if (quit_fd < 0 || thread_.joinable() || pipe(stop_) != 0) return;
        for (int fd : stop_)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        // The signals stay with the program's thread, where their handlers interrupt its calls.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        try {
            thread_ = std::thread(watch, quit_fd, stop_[0]);
        } catch (const std::system_error&) {
            // No thread to be had: the window goes on without the waker, and a quit signal is
            // acted on at the next event instead of at once.
            for (int& fd : stop_) {
                ::close(fd);
                fd = -1;
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    ~QuitWaker() {
        if (thread_.joinable()) {
            char c = 1;
            ssize_t ignored = write(stop_[1], &c, 1);
            (void)ignored;
            thread_.join();
        }
        for (int fd : stop_)
            if (fd >= 0) ::close(fd);
    }

private:
    static void watch(int quit_fd, int stop_fd) {
        pollfd fds[2] = {{quit_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            if (fds[0].revents & POLLIN) {
                char drain[64];
                while (read(quit_fd, drain, sizeof drain) > 0) {
                }
                SDL_Event e{};
                e.type = SDL_USEREVENT;  // no meaning of its own: the wait ends, the flag is seen
                SDL_PushEvent(&e);
            }
        }
    }

    std::thread thread_;
    int stop_[2] = {-1, -1};
};

class SdlHost final : public Host {
public:
    explicit SdlHost(const Settings& settings)
        : settings_(settings), forced_scale_(settings.scale), aspect_(settings.aspect_4_3), no_mouse_(!settings.mouse) {
        if (!settings.scale_refused.empty())
            std::fprintf(stderr, msg::kNotAWholeNumber, "TOLVAR_SCALE", 1, 64, "the largest scale that fits is used");
    }

    ~SdlHost() override {
        close();
        waker_.reset();
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        // The display is let go in order: Xlib's handler is its own again.
        if (display_loss_.set) display_loss_.set(display_loss_.previous);
        if (display_loss_.xlib) SDL_UnloadObject(display_loss_.xlib);
    }

    void open() override {
        start_video();
        pc::mouse_driver::set_available(!no_mouse_);
        released_ = false;
        if (window_) {
            update_capture();
            redraw_ = true;
            return;
        }
        // The window itself waits for the first frame: the mode set that opens it is only the
        // BIOS's 320 x 200, and the program's own registers give the size it will keep.
        opening_ = true;
        redraw_ = true;
    }

    void close() override {
        opening_ = false;
        if (!window_) return;
        if (captured_) SDL_SetRelativeMouseMode(SDL_FALSE);
        captured_ = false;
        std::fill(std::begin(held_), std::end(held_), false);
        std::fill(std::begin(swallowed_), std::end(swallowed_), false);
        // Destroyed in this order: the textures, the renderer, the window.
        texture_ = nullptr;
        enlarged_ = nullptr;
        enlarged_w_ = enlarged_h_ = 0;
        stretched_ = nullptr;
        stretched_w_ = stretched_h_ = 0;
        renderer_ = nullptr;
        window_ = nullptr;
        covering_screen_ = false;
        tex_w_ = tex_h_ = 0;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    bool is_open() const override { return window_ != nullptr || opening_; }

    // Reaching the display is what can fail; the window itself is made with the first frame.
    void check_can_open() override { start_video(); }

    void poll() override {
        if (!video_) return;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            handle(e);
    }

    void wait_events(uint64_t deadline_ns) override {
        uint64_t now = clock::now_ns();
        if (!video_ || !window_) {
            clock::sleep_until(deadline_ns);
            return;
        }
        if (deadline_ns <= now) {
            poll();
            return;
        }
        uint64_t left = deadline_ns - now;
        if (left < kMs) {
            poll();
            clock::sleep_until(deadline_ns);
            return;
        }
        // No deadline: until an event comes, a quit signal's included (QuitWaker). Else to the
        // deadline rounded up, so that the wait does not end just short of it and go round again.
        int ms = deadline_ns == UINT64_MAX ? -1 : static_cast<int>(std::min<uint64_t>((left + kMs - 1) / kMs, INT_MAX));
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, ms)) {
            handle(e);
            poll();
        } else if (clock::now_ns() + kMs < deadline_ns) {
            // Nothing came, yet the wait ended early: SDL could not wait (it says 0 for an error
            // as for a time-out). A while is slept, so that the program's loops over this wait
            // never turn into busy loops.
            clock::sleep_until(std::min(deadline_ns, clock::now_ns() + 10 * kMs));
        }
    }

    void present(const std::vector<uint32_t>& rgb, int width, int height) override {
        if (width <= 0 || height <= 0) return;
        if (!window_) {
            if (!opening_) return;
            create_window(width, height);
        }
        if (width != tex_w_ || height != tex_h_) {
            texture_ =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
            tex_w_ = width;
            tex_h_ = height;
            if (width != screen_w_ || height != screen_h_) {
                // The program set up another screen size: the window follows it, unless the
                // user made it fullscreen.
                screen_w_ = width;
                screen_h_ = height;
                fit_window_to_screen();
            }
        }
        if (!texture_) return;
        SDL_UpdateTexture(texture_, nullptr, rgb.data(), width * 4);
        show(rgb, 0, height);
    }

    void present_rows(const std::vector<uint32_t>& rgb, int width, int height, int first_row, int rows) override {
        // A new texture, or a window that lost its picture, takes the whole frame.
        if (!window_ || !texture_ || redraw_ || width != tex_w_ || height != tex_h_ || first_row < 0 || rows <= 0 ||
            first_row + rows > height)
            return present(rgb, width, height);
        SDL_Rect band{0, first_row, width, rows};
        SDL_UpdateTexture(texture_, &band, rgb.data() + static_cast<size_t>(first_row) * width, width * 4);
        show(rgb, first_row, rows);
    }

    void set_aspect_4_3(bool on) override {
        aspect_ = on;
        redraw_ = true;
        stretched_whole_ = false;
        if (window_) fit_window_to_screen();
    }

    bool needs_redraw() const override { return redraw_; }
    uint64_t refresh_ns() const override { return refresh_ns_; }

    void set_title(const std::string& title) override {
        if (title == title_) return;
        title_ = title;
        if (window_) SDL_SetWindowTitle(window_, title_.c_str());
    }

private:
    // The window at the size the screen takes, unless the user made it fullscreen.
    void fit_window_to_screen() {
        if (fullscreen()) return;
        int ww, wh;
        window_size_for(screen_w_, screen_h_, ww, wh);
        ww = static_cast<int>(ww * points_x());
        wh = static_cast<int>(wh * points_y());
        SDL_SetWindowSize(window_, ww, wh);
        int x, y;
        position_for(ww, wh, x, y);
        SDL_SetWindowPosition(window_, x, y);
        placed(x, y);
    }

    // The texture, placed in the window; rows first_row ... first_row + rows - 1 of the screen
    // changed since the last frame.
    void show(const std::vector<uint32_t>& rgb, int first_row, int rows) {
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        placement_ = place(tex_w_, tex_h_, ow, oh, forced_scale_, aspect_);
        SDL_Rect dst{placement_.x, placement_.y, placement_.width, placement_.height};
        SDL_Texture* shown = stretched_by_processor(rgb, first_row, rows);
        if (!shown) shown = enlarged_by_whole_numbers();
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, shown, nullptr, &dst);
        SDL_RenderPresent(renderer_);
        redraw_ = false;
    }

    // Where the renderer is the processor and the screen is not shown at a whole-number scale:
    // the screen stretched to its placement here, as the renderer would stretch the whole-number
    // enlargement with blending (sharp_taps), but only in the rows that changed, into a texture
    // the renderer then copies pixel for pixel; a renderer of its own would blend every pixel of
    // every frame again. nullptr where that is not the case.
    SDL_Texture* stretched_by_processor(const std::vector<uint32_t>& rgb, int first_row, int rows) {
        const int w = placement_.width, h = placement_.height;
        int sx, sy;
        sharp_scales(tex_w_, tex_h_, placement_, sx, sy);
        if (!software_ || (w == tex_w_ * sx && h == tex_h_ * sy) || w < tex_w_ || h < tex_h_) return nullptr;
        if (!stretched_ || stretched_w_ != w || stretched_h_ != h || stretched_from_w_ != tex_w_ ||
            stretched_from_h_ != tex_h_) {
            stretched_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            if (!stretched_) return nullptr;
            stretched_w_ = w, stretched_h_ = h, stretched_from_w_ = tex_w_, stretched_from_h_ = tex_h_;
            columns_ = sharp_taps(tex_w_, sx, w);
            lines_ = sharp_taps(tex_h_, sy, h);
            wide_.assign(static_cast<size_t>(tex_h_) * static_cast<size_t>(w), 0);
            stretched_whole_ = false;
        }
        if (!stretched_whole_) first_row = 0, rows = tex_h_;
        stretched_whole_ = true;
        // Each changed row stretched across, then the output rows that take from them.
        for (int y = first_row; y < first_row + rows; ++y) {
            const uint32_t* in = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(tex_w_);
            uint32_t* out = wide_.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
            for (int x = 0; x < w; ++x) {
                const SharpTap& t = columns_[static_cast<size_t>(x)];
                out[x] = t.next_weight == 0 ? in[t.from] : blend(in[t.from], in[t.from + 1], t.next_weight);
            }
        }
        int lo = h, hi = -1;
        for (int y = 0; y < h; ++y) {
            const SharpTap& t = lines_[static_cast<size_t>(y)];
            const int last = t.next_weight == 0 ? t.from : t.from + 1;
            if (last >= first_row && t.from < first_row + rows) lo = std::min(lo, y), hi = y;
        }
        if (hi < lo) return stretched_;
        band_.resize(static_cast<size_t>(hi - lo + 1) * static_cast<size_t>(w));
        for (int y = lo; y <= hi; ++y) {
            const SharpTap& t = lines_[static_cast<size_t>(y)];
            const uint32_t* a = wide_.data() + static_cast<size_t>(t.from) * static_cast<size_t>(w);
            uint32_t* out = band_.data() + static_cast<size_t>(y - lo) * static_cast<size_t>(w);
            if (t.next_weight == 0) {
                std::copy(a, a + w, out);
            } else {
                const uint32_t* b = a + w;
                for (int x = 0; x < w; ++x)
                    out[x] = blend(a[x], b[x], t.next_weight);
            }
        }
        SDL_Rect band{0, lo, w, hi - lo + 1};
        SDL_UpdateTexture(stretched_, &band, band_.data(), w * 4);
        return stretched_;
    }

    // a and b, 0xFFRRGGBB, mixed: b's share is weight / 256.
    static uint32_t blend(uint32_t a, uint32_t b, uint32_t weight) {
        const uint32_t keep = 256 - weight;
        const uint32_t red_blue = ((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight) >> 8 & 0xFF00FF;
        const uint32_t green = ((a & 0xFF00) * keep + (b & 0xFF00) * weight) >> 8 & 0xFF00;
        return 0xFF000000u | red_blue | green;
    }

    // Where the screen is not shown at a whole-number scale: the screen enlarged by whole
    // numbers pixel by pixel, to be stretched from there with blending (sharp_scales). Else
    // the screen itself, drawn pixel by pixel.
    SDL_Texture* enlarged_by_whole_numbers() {
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        int sx, sy;
        sharp_scales(tex_w_, tex_h_, placement_, sx, sy);
        bool whole = placement_.width == tex_w_ * sx && placement_.height == tex_h_ * sy;
        if (whole || placement_.width < tex_w_ || placement_.height < tex_h_ || !SDL_RenderTargetSupported(renderer_))
            return texture_;
        if (!enlarged_ || enlarged_w_ != tex_w_ * sx || enlarged_h_ != tex_h_ * sy) {
            enlarged_w_ = tex_w_ * sx;
            enlarged_h_ = tex_h_ * sy;
            enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, enlarged_w_,
                                          enlarged_h_);
            if (!enlarged_) return texture_;
            SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
        }
        if (SDL_SetRenderTarget(renderer_, enlarged_) != 0) return texture_;
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        return enlarged_;
    }

    void start_video() {
        if (video_) return;
        // Ctrl+C on the terminal is ours (an orderly end), not SDL's.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        SDL_SetHint(SDL_HINT_APP_NAME, "Tolvar");
        const char* chosen = std::getenv("SDL_VIDEODRIVER");
        if (chosen && *chosen) {
            if (std::strcmp(chosen, "x11") == 0) ignore_wakeups_of_gone_windows();
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) no_window("no video");
            video_started();
            return;
        }
        // Only a desktop's window system: left to itself SDL would fall back to drawing on the
        // console's framebuffer or into nothing at all.
        std::vector<const char*> candidates;
        const char* display = std::getenv("DISPLAY");
        if (display && *display) candidates.push_back("x11");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland && *wayland) candidates.push_back("wayland");
        if (candidates.empty()) {
            SDL_SetError("no display (DISPLAY and WAYLAND_DISPLAY are not set)");
            no_window("no display");
        }
        for (const char* driver : candidates) {
            if (std::strcmp(driver, "x11") == 0) ignore_wakeups_of_gone_windows();
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                video_started();
                return;
            }
        }
        // SDL only says the driver is not available; what failed is reaching the display.
        if (display && *display)
            SDL_SetError("cannot connect to the X display %s", shown_name(display).c_str());
        else
            SDL_SetError("cannot connect to the Wayland display %s", shown_name(wayland).c_str());
        no_window("no video");
    }

    void video_started() {
        video_ = true;
        display_loss_ = end_on_display_loss();
        waker_ = std::make_unique<QuitWaker>();
        waker_->start();
    }

    // The window appears once, at the size and place of the screen it shows: it is made hidden,
    // fitted to the renderer's pixels and only then shown.
    void create_window(int w, int h) {
        int ww, wh;
        window_size_for(w, h, ww, wh);
        int x, y;
        position_for(ww, wh, x, y);
        window_ = SDL_CreateWindow(title_.empty() ? "Tolvar" : title_.c_str(), x, y, ww, wh,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (!window_) no_window("no window");
        // SDL's software renderer draws into the window's surface, which SDL by default keeps as
        // an OpenGL texture: that would pay for OpenGL all the same. The hint makes it X's own.
        if (software_renderer_chosen(settings_))
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        else
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) no_window("no renderer");
        SDL_RendererInfo info{};
        software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        // On a HiDPI screen the window is measured in points, the picture in pixels.
        int pw, ph, dw, dh;
        SDL_GetWindowSize(window_, &pw, &ph);
        SDL_GetRendererOutputSize(renderer_, &dw, &dh);
        if (dw > pw && pw > 0) {
            ww = ww * pw / dw;
            wh = wh * ph / dh;
            SDL_SetWindowSize(window_, ww, wh);
            position_for(ww, wh, x, y);
            SDL_SetWindowPosition(window_, x, y);
        }
        SDL_SetWindowMinimumSize(window_, 160, 100);
        SDL_DisplayMode mode;
        if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
            refresh_ns_ = 1'000'000'000ull / static_cast<unsigned>(mode.refresh_rate);
        SDL_ShowWindow(window_);
        placed(x, y);
        SDL_RaiseWindow(window_);
        SDL_StartTextInput();
        screen_w_ = w;
        screen_h_ = h;
        focus_ = SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS;
        update_capture();
        redraw_ = true;
    }

    SDL_Rect usable_area() const {
        SDL_Rect usable{0, 0, 1024, 768};
        int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
        if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) usable = {0, 0, 1024, 768};
        return usable;
    }

    // Centred on the usable area, or where the user put it; never off that area where it fits.
    void position_for(int ww, int wh, int& x, int& y) const {
        SDL_Rect u = usable_area();
        if (window_ && moved_by_user_) {
            SDL_GetWindowPosition(window_, &x, &y);
        } else {
            x = u.x + (u.w - ww) / 2;
            y = u.y + (u.h - wh) / 2;
        }
        x = std::max(u.x, std::min(x, u.x + u.w - ww));
        y = std::max(u.y, std::min(y, u.y + u.h - wh));
    }

    void placed(int x, int y) {
        placed_x_ = x;
        placed_y_ = y;
        placed_ns_ = clock::now_ns();
    }

    // A window manager puts the window into its frame soon after it was placed; that place
    // counts as ours. A move after that is the user's, and the window stays where it was put.
    void window_moved(int x, int y) {
        if (x == placed_x_ && y == placed_y_) return;
        if (fullscreen()) return;
        if (clock::now_ns() - placed_ns_ < kSettleNs) {
            placed_x_ = x;
            placed_y_ = y;
        } else {
            moved_by_user_ = true;
        }
    }

    // Points per output pixel (HiDPI screens have fewer points than pixels).
    double points_x() const {
        int pw, ph, dw, dh;
        SDL_GetWindowSize(window_, &pw, &ph);
        if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &dw, &dh) != 0 || dw <= 0) return 1;
        return double(pw) / dw;
    }
    double points_y() const {
        int pw, ph, dw, dh;
        SDL_GetWindowSize(window_, &pw, &ph);
        if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &dw, &dh) != 0 || dh <= 0) return 1;
        return double(ph) / dh;
    }

    // The window for a screen: at the forced scale when it fits the desktop, else the largest
    // scale that fits.
    void window_size_for(int w, int h, int& ww, int& wh) {
        SDL_Rect usable = usable_area();
        // Room for the window's frame and title bar.
        int room_w = usable.w - 16, room_h = usable.h - 48;
        int fits = 1;
        for (int s = 2; s <= 64; ++s) {
            int sw, sh;
            scaled_size(w, h, s, aspect_, sw, sh);
            if (sw > room_w || sh > room_h) break;
            fits = s;
        }
        int scale = fits;
        if (forced_scale_ > 0 && forced_scale_ <= fits) {
            scale = forced_scale_;
        } else if (forced_scale_ > 0 && !scale_refused_) {
            scale_refused_ = true;
            std::fprintf(stderr, msg::kScaleTooLarge, forced_scale_, usable.w, usable.h, fits);
        }
        scaled_size(w, h, scale, aspect_, ww, wh);
        if (aspect_ && scale != forced_scale_) {
            // Stretched by a fraction in any case, the 4:3 screen takes all the room there is.
            int frame_w, frame_h;
            frame_size(frame_w, frame_h);
            largest_4_3(usable.w - frame_w, usable.h - frame_h, ww, wh);
        }
    }

    // The window manager's frame around the window: as it says once the window is shown, none
    // where no window manager runs, else room for a usual frame and title bar.
    void frame_size(int& w, int& h) const {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (window_ && SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
            top + left + bottom + right > 0) {
            w = left + right;
            h = top + bottom;
        } else if (!window_manager_present()) {
            w = h = 0;
        } else {
            w = 16;
            h = 48;
        }
    }

    void update_capture() {
        bool want = window_ && focus_ && !released_ && !no_mouse_;
        if (want == captured_) return;
        captured_ = want;
        SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
        if (!want) {
            // Nothing stays pressed in the driver while the window does not have the mouse.
            for (int b = 0; b < 3; ++b)
                if (held_[b]) {
                    held_[b] = false;
                    events::mouse_button(b, false);
                }
        }
        // Motion that piled up while the capture changed belongs to no hand movement of ours.
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_MOUSEMOTION);
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT: events::close_requested(); break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                // The texture's contents may be gone: the next frame goes up whole.
                redraw_ = true;
                break;
            case SDL_WINDOWEVENT:
                if (!window_ || e.window.windowID != SDL_GetWindowID(window_)) break;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: events::close_requested(); break;
                    case SDL_WINDOWEVENT_MOVED: window_moved(e.window.data1, e.window.data2); break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        focus_ = true;
                        update_capture();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        focus_ = false;
                        released_ = true;  // taken again by a click
                        update_capture();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED: redraw_ = true; break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN:
                if (window_) key_down(e.key);
                break;
            case SDL_TEXTINPUT:
                if (window_) text_input(e.text.text);
                break;
            case SDL_MOUSEMOTION:
                if (captured_ && placement_.scale_x > 0 && placement_.scale_y > 0) {
                    // Host pixels to screen pixels: one screen pixel is scale output pixels.
                    double sx = placement_.scale_x * points_x(), sy = placement_.scale_y * points_y();
                    events::mouse_motion(e.motion.xrel / sx, e.motion.yrel / sy);
                }
                break;
            case SDL_MOUSEBUTTONDOWN: {
                int b = driver_button(e.button.button);
                if (!window_ || b < 0 || no_mouse_) break;
                if (!captured_) {
                    // A click takes the pointer back; the program does not see it.
                    focus_ = true;
                    released_ = false;
                    swallowed_[b] = true;
                    update_capture();
                    break;
                }
                if (!held_[b]) {
                    held_[b] = true;
                    events::mouse_button(b, true);
                }
                break;
            }
            case SDL_MOUSEBUTTONUP: {
                int b = driver_button(e.button.button);
                if (b < 0) break;
                if (swallowed_[b]) {
                    swallowed_[b] = false;
                    break;
                }
                if (held_[b]) {
                    held_[b] = false;
                    events::mouse_button(b, false);
                }
                break;
            }
            default: break;
        }
    }

    void key_down(const SDL_KeyboardEvent& k) {
        SDL_Keycode sym = k.keysym.sym;
        uint16_t mod = k.keysym.mod;
        if (is_modifier(sym)) return;
        pc::keymap::Mods mods;
        mods.shift = mod & KMOD_SHIFT;
        mods.ctrl = mod & KMOD_CTRL;
        mods.alt = mod & KMOD_ALT;
        char ch;
        Key key = translate(sym, mod, ch);
        // Alt+Enter switches fullscreen, Ctrl+F10 lets the mouse go; the program sees neither.
        if (key == Key::Enter && mods.alt) {
            suppress_text_ = true;
            if (!k.repeat) toggle_fullscreen();
            return;
        }
        if (key == Key::F10 && mods.ctrl) {
            suppress_text_ = true;
            released_ = true;
            update_capture();
            return;
        }
        // AltGr comes as the right Alt on many layouts and types characters: only the left
        // Alt makes Alt+letter and Alt+digit.
        if (key == Key::Letter || key == Key::Digit || key == Key::Printable) mods.alt = mod & KMOD_LALT;
        if (key == Key::None || pc::keymap::typed_as_text(key, mods)) {
            // The text the layout makes of it follows as its own event.
            suppress_text_ = false;
            return;
        }
        uint8_t out[2];
        int n = pc::keymap::codes(key, ch, mods, out);
        if (n == 1) events::key(out[0]);
        if (n == 2) events::extended(out[1]);
        // SDL may send text for this key too (Alt+L types "l"); it is not typed text here.
        suppress_text_ = true;
    }

    void text_input(const char* utf8) {
        if (suppress_text_) {
            suppress_text_ = false;
            return;
        }
        const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
        while (*s) {
            int b = pc::keymap::cp437_from_unicode(next_utf8(s));
            if (b >= 0) events::key(static_cast<uint8_t>(b));
        }
    }

    bool fullscreen() const {
        return covering_screen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    // Fullscreen is the window manager's to give: SDL asks it, and takes its answer for granted.
    // With no window manager to ask (a bare X server) nothing would happen to the window, while
    // SDL would draw as if it covered the screen; there the window is laid over the screen by
    // hand instead. Either way it comes back where it was and as large as it was.
    void toggle_fullscreen() {
        if (fullscreen()) {
            if (covering_screen_) {
                covering_screen_ = false;
                SDL_SetWindowBordered(window_, SDL_TRUE);
            } else {
                SDL_SetWindowFullscreen(window_, 0);
            }
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
            placed(windowed_.x, windowed_.y);
        } else {
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
            SDL_Rect screen;
            if (!window_manager_present() &&
                SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &screen) == 0) {
                covering_screen_ = true;
                SDL_SetWindowBordered(window_, SDL_FALSE);
                SDL_SetWindowPosition(window_, screen.x, screen.y);
                SDL_SetWindowSize(window_, screen.w, screen.h);
            } else {
                SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
        }
        redraw_ = true;
    }

    Owned<SDL_Window, SDL_DestroyWindow> window_;
    Owned<SDL_Renderer, SDL_DestroyRenderer> renderer_;
    Owned<SDL_Texture, SDL_DestroyTexture> texture_;
    int tex_w_ = 0, tex_h_ = 0;
    Owned<SDL_Texture, SDL_DestroyTexture> enlarged_;  // the screen enlarged by whole numbers, on the way to a fraction
    int enlarged_w_ = 0, enlarged_h_ = 0;
    bool software_ = false;  // the renderer is the processor
    // The screen stretched by the processor, as its placement shows it: the texture, of which
    // size, from a screen of which size; the taps across and down; each screen row stretched
    // across; the band of output rows on its way to the texture.
    Owned<SDL_Texture, SDL_DestroyTexture> stretched_;
    int stretched_w_ = 0, stretched_h_ = 0, stretched_from_w_ = 0, stretched_from_h_ = 0;
    bool stretched_whole_ = false;  // the texture holds the last frame whole
    std::vector<SharpTap> columns_, lines_;
    std::vector<uint32_t> wide_, band_;
    int screen_w_ = 0, screen_h_ = 0;
    std::string title_;
    bool opening_ = false;  // graphics mode is on; the window waits for its first frame
    int placed_x_ = 0, placed_y_ = 0;
    uint64_t placed_ns_ = 0;
    bool moved_by_user_ = false;
    bool covering_screen_ = false;  // fullscreen by hand, where no window manager gives it
    SDL_Rect windowed_{};           // the window's place and size before fullscreen
    bool scale_refused_ = false;
    bool video_ = false;
    bool redraw_ = false;
    bool suppress_text_ = false;
    bool focus_ = false, released_ = false, captured_ = false;
    bool held_[3] = {};
    bool swallowed_[3] = {};
    Placement placement_;
    DisplayLossHandler display_loss_;
    std::unique_ptr<QuitWaker> waker_;
    uint64_t refresh_ns_ = 16'666'667;
    const Settings settings_;
    const int forced_scale_;  // 0: the largest scale that fits
    bool aspect_;
    const bool no_mouse_;
};

}  // namespace

std::unique_ptr<Host> make_window_host(const Settings& settings) { return std::make_unique<SdlHost>(settings); }
std::unique_ptr<Host> make_window_host() { return make_window_host(read_settings()); }

bool software_renderer_chosen() { return software_renderer_chosen(read_settings()); }

bool software_renderer_chosen(const Settings& settings) {
    if (const std::string& forced = settings.renderer; !forced.empty()) {
        if (forced == "software") return true;
        if (forced == "accelerated") return false;
        std::fprintf(stderr, msg::kUnknownRenderer, shown_name(forced).c_str());
    }
    if (software_gl_asked_for() || !has_gpu_device()) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) {
        const char* display = std::getenv("DISPLAY");
        return !display || remote_x_display(display) || !x_server_offers_direct_rendering(display);
    }
    return false;
}

bool window_manager_present() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return true;  // Wayland: the compositor is one
    const char* display = std::getenv("DISPLAY");
    return !display || x_window_manager_present(display);
}

bool x_window_manager_present(const char* display) {
    using OpenDisplay = ::_XDisplay* (*)(const char*);
    using CloseDisplay = int (*)(::_XDisplay*);
    using InternAtom = unsigned long (*)(::_XDisplay*, const char*, int);
    using DefaultRoot = unsigned long (*)(::_XDisplay*);
    using GetProperty = int (*)(::_XDisplay*, unsigned long, unsigned long, long, long, int, unsigned long,
                                unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    using Sync = int (*)(::_XDisplay*, int);
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib) return true;
    auto open = reinterpret_cast<OpenDisplay>(SDL_LoadFunction(xlib, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(SDL_LoadFunction(xlib, "XCloseDisplay"));
    auto intern = reinterpret_cast<InternAtom>(SDL_LoadFunction(xlib, "XInternAtom"));
    auto root = reinterpret_cast<DefaultRoot>(SDL_LoadFunction(xlib, "XDefaultRootWindow"));
    auto get = reinterpret_cast<GetProperty>(SDL_LoadFunction(xlib, "XGetWindowProperty"));
    auto release = reinterpret_cast<Free>(SDL_LoadFunction(xlib, "XFree"));
    auto sync = reinterpret_cast<Sync>(SDL_LoadFunction(xlib, "XSync"));
    auto set_handler = reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(xlib, "XSetErrorHandler"));
    bool present = true;  // when it can't be told, the window manager is asked as usual
    if (open && close && intern && root && get && release && sync && set_handler) {
        if (::_XDisplay* d = open(display)) {
            // A window named there may be gone: the server's BadWindow must not end the program.
            XErrorHandler previous = set_handler([](::_XDisplay*, XErrorReport*) { return 0; });
            // A window manager of today names a window of its own on the root window, which
            // names itself again (a stale one left by a window manager gone does not).
            constexpr unsigned long kWindowAtom = 33;  // XA_WINDOW
            unsigned long check = intern(d, "_NET_SUPPORTING_WM_CHECK", 0);
            auto supporting = [&](unsigned long w) {
                unsigned long type = 0, items = 0, after = 0, found = 0;
                int format = 0;
                unsigned char* data = nullptr;
                if (get(d, w, check, 0, 1, 0, kWindowAtom, &type, &format, &items, &after, &data) == 0 && data) {
                    if (type == kWindowAtom && format == 32 && items == 1)
                        found = *reinterpret_cast<unsigned long*>(data);
                    release(data);
                }
                return found;
            };
            unsigned long wm = supporting(root(d));
            present = wm != 0 && supporting(wm) == wm;
            sync(d, 0);
            set_handler(previous);
            close(d);
        }
    }
    SDL_UnloadObject(xlib);
    return present;
}

bool x_server_offers_direct_rendering(const char* display) {
    using OpenDisplay = ::_XDisplay* (*)(const char*);
    using CloseDisplay = int (*)(::_XDisplay*);
    using QueryExtension = int (*)(::_XDisplay*, const char*, int*, int*, int*);
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib) return false;
    auto open = reinterpret_cast<OpenDisplay>(SDL_LoadFunction(xlib, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(SDL_LoadFunction(xlib, "XCloseDisplay"));
    auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(xlib, "XQueryExtension"));
    bool direct = false;
    if (open && close && query) {
        if (::_XDisplay* d = open(display)) {
            int op, event, error;
            for (const char* ext : {"DRI3", "DRI2", "NV-GLX"})
                if (query(d, ext, &op, &event, &error)) direct = true;
            close(d);
        }
    }
    SDL_UnloadObject(xlib);
    return direct;
}

}  // namespace host
