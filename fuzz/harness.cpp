/*
 * Gives the fuzz targets in-memory and counting descriptors, checks on what a reader returned, and
 * a way to survive a program exit. arm switches the throwing exit hook and heap tracking together;
 * while it is on, the wrapped malloc family fills one set, which release_leftovers empties after
 * the run. Writes to the sink are counted in the write wrapper and go no further. Broken
 * properties end in fail, which aborts.
 */
#include "harness.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVAR_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOLVAR_FUZZ_ASAN 1
#endif
#ifdef TOLVAR_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

extern "C" {
// The linker's --wrap option sends calls of these functions to the __wrap_ versions below and
// binds the __real_ names to the originals.
ssize_t __real_write(int fd, const void* bytes, size_t count);
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void __real_free(void* block);
}

namespace fuzz {

bool armed = false;
static std::set<void*> allocations;  // std::set allocates through operator new, which is not wrapped

[[noreturn]] static void throw_exit(int status) { throw Exited{status}; }

void arm(bool on) {
    armed = on;
    host::set_exit_hook(on ? throw_exit : nullptr);
}

static int sink_fd = -1;
static uint64_t sink_count = 0;

// The descriptor is opened once and reused, so only the count restarts. Callers leave it open:
// once closed, its number could go to another file, whose writes would then be swallowed.
int counting_sink() {
    if (sink_fd < 0) sink_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink_fd < 0) fail("/dev/null");
    sink_count = 0;
    return sink_fd;
}

uint64_t sink_bytes() { return sink_count; }

// Uses __real_free because the wrapper would erase from the set while the loop walks it. After a
// normal return the blocks are only forgotten, not freed.
void release_leftovers(bool exited) {
    if (exited)
        for (void* block : allocations)
            __real_free(block);
    allocations.clear();
}

int memory_file(const uint8_t* data, size_t size) {
    int fd = memfd_create("fuzz-input", 0);
    if (fd < 0) fail("memfd_create");
    for (size_t done = 0; done < size;) {
        ssize_t got = write(fd, data + done, size - done);
        if (got <= 0) fail("writing the input");
        done += static_cast<size_t>(got);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// open takes the lowest free number: if 5 was free before a read and the reader keeps it open, the
// next call gives 6.
int lowest_free_descriptor() {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("no descriptor free");
    close(fd);
    return fd;
}

void expect_addressable(const uint8_t* p, size_t n) {
#ifdef TOLVAR_FUZZ_ASAN
    // One look at the shadow memory instead of a read per byte.
    if (n > 0 && __asan_region_is_poisoned(const_cast<uint8_t*>(p), n) != nullptr)
        fail("buffer shorter than the size returned with it");
#else
    // Without the sanitizer (the corpus replayed as a test), a read of every byte, which a
    // short buffer may crash on.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < n; i++)
        sum = static_cast<uint8_t>(sum + p[i]);
#endif
}

static std::filesystem::path private_directory;

static void remove_private_directory() {
    std::error_code ignored;
    if (!private_directory.empty()) std::filesystem::remove_all(private_directory, ignored);
}

// Directories of fuzzing processes that died without their exit handlers (a crash, an
// out-of-memory stop) are removed by the next process to start.
static void remove_stale_directories(const std::filesystem::path& base) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(base, ignored)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("tolvar-fuzz-", 0) != 0) continue;
        long pid = strtol(name.c_str() + 12, nullptr, 10);
        // A name without a number parses as 0 and is skipped. Only ESRCH proves the process gone;
        // EPERM means it lives under another user.
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(entry.path(), ignored);
    }
}

void enter_private_directory() {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    remove_stale_directories(base);
    private_directory = base / ("tolvar-fuzz-" + std::to_string(getpid()));
    std::error_code ignored;
    // A directory left under this same, reused pid passes the stale scan, since that pid is now
    // alive, and create_directory returns false for one that exists.
    std::filesystem::remove_all(private_directory, ignored);
    if (!std::filesystem::create_directory(private_directory, ignored) || chdir(private_directory.c_str()) != 0)
        fail("private directory");
    atexit(remove_private_directory);
}

void check_read(const PictureRead& read) {
    if (!read.ok) {
        if (read.failure.empty()) fail("failure without a line");
        return;
    }
    const Picture& p = read.picture;
    if (p.width < 0 || p.height < 0 || p.width > 360 || p.height > 480) fail("size out of range");
    // The range check above comes first, so no negative size is cast here; 360 x 480 needs exactly
    // 172800 pixels.
    if (p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height))
        fail("pixels of another size than the picture's");
    if (p.transparent < -1 || p.transparent > 255) fail("transparent index out of range");
}

void fail(const char* what) {
    fprintf(stderr, "fuzz property broken: %s\n", what);
    abort();
}

}  // namespace fuzz

extern "C" {

ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
    if (fd == fuzz::sink_fd && fd >= 0) {
        fuzz::sink_count += count;
        return static_cast<ssize_t>(count);
    }
    return __real_write(fd, bytes, count);
}

static void* tracked(void* block) {
    if (block != nullptr && fuzz::armed) fuzz::allocations.insert(block);
    return block;
}

void* __wrap_malloc(size_t size) { return tracked(__real_malloc(size)); }
void* __wrap_calloc(size_t count, size_t size) { return tracked(__real_calloc(count, size)); }

void* __wrap_realloc(void* block, size_t size) {
    void* moved = __real_realloc(block, size);
    // A failed realloc leaves the old block valid, so it stays tracked.
    if (moved != nullptr || size == 0) fuzz::allocations.erase(block);
    return tracked(moved);
}

void __wrap_free(void* block) {
    fuzz::allocations.erase(block);
    __real_free(block);
}

}  // extern "C"
