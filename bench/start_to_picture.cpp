// From the start of the program to its picture on the screen, for a 360 x 480 photo-like GIF
// shown in the 360 x 480 mode with the headless window: how it compares with the bare start of the
// process (tolvar with no argument, which prints the usage), and where the time goes.
//
//   bench_start_to_picture [--rounds N] [--other PATH]
//
// Each round runs, interleaved, the bare start and the start to picture of this build's tolvar
// (and of the one at PATH, another build to compare with), as whole processes: the picture
// counts as up when the first byte of the first frame the window shows arrives (the headless
// host's dump step, into a named pipe). Then the same round runs the phases in this process,
// with the clocks the program has: parse and decode, reading back, mode switch, palette, drawing,
// first frame. Medians are printed, and the ratios are taken round by round.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "loaders/pipeline/pipeline.h"
#include "loaders/readers_internal.h"
#include "modex/modex.h"
#include "platform/host/events.h"
#include "platform/host/headless.h"
#include "support/formats.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Smooth shading and some grain in 256 colours, as a scanned photograph compresses.
std::string photo_gif() {
    const int w = 360, h = 480;
    std::mt19937 rng(7);
    std::vector<uint8_t> pixels(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v =
                128 + 70 * std::sin(x * 0.023 + y * 0.011) + 40 * std::cos(std::hypot(x - 120.0, y - 300.0) * 0.05);
            pixels[y * w + x] =
                static_cast<uint8_t>(std::clamp(static_cast<int>(v) + static_cast<int>(rng() % 7) - 3, 0, 255));
        }
    return formats::screen("GIF87a", w, h, 0xF7) + formats::color_map(8) + formats::image_at(0, 0, w, h) + char(8) +
           formats::lzw_encode(pixels, 8) + ";";
}

// Runs program with args in dir, standard input from input_file, output thrown away; with a
// fifo, returns when the first byte came through it (and reads the rest), else at the exit.
// posix_spawn rather than fork: a fork would leave this process's pages copy-on-write, and the
// phases measured here afterwards would pay for that.
double run_ms(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
              const std::string& input_file, const std::string& script, const std::string& fifo) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, input_file.empty() ? "/dev/null" : input_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TOLVAR_SCRIPT=", 14) != 0) env_strings.push_back(*e);
    if (!script.empty()) env_strings.push_back("TOLVAR_SCRIPT=" + script);
    std::vector<char*> envp, argv{const_cast<char*>(program.c_str())};
    for (std::string& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    Clock::time_point t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    double ms = -1;
    if (!fifo.empty()) {
        int fd = open(fifo.c_str(), O_RDONLY);
        char buf[65536];
        ssize_t n = read(fd, buf, 1);
        if (n == 1) ms = ms_since(t0);
        while (n > 0)
            n = read(fd, buf, sizeof buf);
        close(fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (fifo.empty()) ms = ms_since(t0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", program.c_str(), status);
        std::exit(1);
    }
    return ms;
}

struct Phases {
    std::vector<double> decode, read_back, mode, palette, drawing, first_frame;
};

// One load as the pipeline does it, phase by phase, in this process.
void load_in_process(const std::string& dir, Phases& p) {
    std::string file = dir + "/PHOTO.GIF", pix = dir + "/temp.pix";
    std::fflush(stdout);
    int saved = dup(1), quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);

    Clock::time_point t = Clock::now();
    gif(open(file.c_str(), O_RDONLY), open(pix.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    p.decode.push_back(ms_since(t));

    t = Clock::now();
    int16_t w = 0, h = 0;
    uint8_t* picture = load_pix(pix.c_str(), &w, &h);
    p.read_back.push_back(ms_since(t));

    t = Clock::now();
    x_set_mode(8, 360);
    x_mouse_init();
    load_user_fonts();
    p.mode.push_back(ms_since(t));

    t = Clock::now();
    x_put_pal_raw(colordat, 256, 0);
    p.palette.push_back(ms_since(t));

    t = Clock::now();
    x_rect_fill(0, 0, ScrnPhysicalPixelWidth, ScrnPhysicalHeight, 0, 0);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            x_put_pix(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0, picture[y * w + x]);
    p.drawing.push_back(ms_since(t));
    std::free(picture);

    t = Clock::now();
    host::events::service();
    p.first_frame.push_back(ms_since(t));

    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(quiet);
    x_text_mode();
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    std::vector<std::string> programs{TOLVAR_BIN};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--other" && i + 1 < argc)
            programs.push_back(std::filesystem::absolute(argv[++i]).string());
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--other PATH]\n", argv[0]);
            return 2;
        }
    }

    char dir_template[] = "/tmp/tolvar-start-XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    const std::string dir = dir_template;
    std::filesystem::copy_file(TOLVAR_FONT_FILE, dir + "/fixed6x8.fnt");
    std::ofstream(dir + "/PHOTO.GIF", std::ios::binary) << photo_gif();
    std::ofstream(dir + "/answer") << "9";  // 360 x 480
    const std::string fifo = dir + "/frame";
    mkfifo(fifo.c_str(), 0600);
    std::ofstream(dir + "/script") << "dump " << fifo << "\nclose\n";

    if (chdir(dir.c_str()) != 0) return 1;
    host::headless::install(false);

    std::vector<std::vector<double>> bare(programs.size()), picture(programs.size()), ratio(programs.size()),
        against_first(programs.size());
    Phases phases;
    for (int r = 0; r < rounds + 1; ++r) {  // the first round warms up and is not counted
        for (size_t i = 0; i < programs.size(); ++i) {
            double b = run_ms(programs[i], {}, dir, "", "", "");
            double s = run_ms(programs[i], {"PHOTO.GIF"}, dir, dir + "/answer", dir + "/script", fifo);
            if (r == 0) continue;
            bare[i].push_back(b);
            picture[i].push_back(s);
            ratio[i].push_back(s / b);
            against_first[i].push_back(s / picture[0].back());
        }
        Phases one;
        load_in_process(dir, one);
        if (r == 0) continue;
        for (auto [all, got] : {std::pair{&phases.decode, &one.decode},
                                {&phases.read_back, &one.read_back},
                                {&phases.mode, &one.mode},
                                {&phases.palette, &one.palette},
                                {&phases.drawing, &one.drawing},
                                {&phases.first_frame, &one.first_frame}})
            all->push_back(got->back());
    }
    host::use_host(nullptr);
    std::filesystem::remove_all(dir);

    std::printf("Start to picture, 360 x 480 GIF in mode 360 x 480, headless window; medians of %d rounds\n\n", rounds);
    std::printf("  phase                                    ms\n");
    std::printf("  process start (no argument)          %7.2f\n", median(bare[0]));
    std::printf("  parse and decode                     %7.2f\n", median(phases.decode));
    std::printf("  reading back                         %7.2f\n", median(phases.read_back));
    std::printf("  mode switch (and mouse, font)        %7.2f\n", median(phases.mode));
    std::printf("  palette                              %7.2f\n", median(phases.palette));
    std::printf("  drawing (the clear, then the pixels) %7.2f\n", median(phases.drawing));
    std::printf("  first frame                          %7.2f\n", median(phases.first_frame));
    std::printf("  start to picture (whole process)     %7.2f\n\n", median(picture[0]));
    for (size_t i = 0; i < programs.size(); ++i) {
        std::printf("%s\n", programs[i].c_str());
        std::printf("  process start %.2f ms, start to picture %.2f ms\n", median(bare[i]), median(picture[i]));
        std::printf("  start to picture / process start: %.2f (goal: at most 3)\n", median(ratio[i]));
        if (i > 0) std::printf("  start to picture against the first program: %.2f\n", median(against_first[i]));
    }
    return 0;
}
