#include "Interrupt.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace Platform {

namespace {

// The handler may only read what was complete before it ran, so the slots are plain memory
// published by an atomic state; more files at once than slots are simply not guarded. A Pending slot
// names a file being made: the handler waits until it is made (Ready) or not (Free).
enum State { Free, Filling, Ready, Pending };

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
    int fd;
    off_t size;
    bool cut; // fd is cut back to size, and then path (if any) removed
};

constexpr int kSlots = 32;
Slot g_slots[kSlots];
// Set first thing by the handler: other threads go on running while it works, and make no more files.
std::atomic<bool> g_interrupted{false};
// While a run's CSV is complete and its after-tasks go on, a signal is only noted.
std::atomic<bool> g_held{false};
std::atomic<int> g_late{0};
// The note on standard error, encoded before the hold begins: the handler may not encode.
char g_lateText[512];
size_t g_lateTextSize = 0;

void OnInterrupt(int signal) {
    if (g_held.load()) {
        int expected = 0;
        if (g_late.compare_exchange_strong(expected, signal) && g_lateTextSize > 0) {
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, g_lateText, g_lateTextSize);
        }
        return;
    }
    g_interrupted.store(true);
    for (Slot& s : g_slots) {
        // The thread making the file has these signals blocked, so this runs on another one and the
        // wait is for one system call; bounded all the same.
        const timespec pause{0, 1000000};
        for (int i = 0; i < 2000 && s.state.load(std::memory_order_acquire) == Pending; ++i)
            ::nanosleep(&pause, nullptr);
        if (s.state.load(std::memory_order_acquire) != Ready)
            continue;
        if (!s.cut)
            ::unlink(s.path);
        else if (::ftruncate(s.fd, s.size) == 0 && ::fsync(s.fd) == 0 && s.path[0])
            ::unlink(s.path); // the note of an append is left when the file could not be cut
    }
    // Ends as the signal would have ended it, so the parent sees how the run ended.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

int Take(const QByteArray& path, int fd, off_t size, bool cut, State published = Ready) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!g_slots[i].state.compare_exchange_strong(expected, Filling, std::memory_order_acq_rel))
            continue;
        std::memcpy(g_slots[i].path, path.constData(), size_t(path.size()) + 1);
        g_slots[i].fd = fd;
        g_slots[i].size = size;
        g_slots[i].cut = cut;
        g_slots[i].state.store(published, std::memory_order_release);
        return i;
    }
    return -1;
}

} // namespace

void HoldInterrupts() {
    if (g_lateTextSize == 0) {
        const QByteArray text = QStringLiteral("CSVファイルの保存が済んでから中断の指示を受けました。終了処理"
                                               "を最後まで行ってから終わります。\n")
                                    .toLocal8Bit();
        g_lateTextSize = std::min(size_t(text.size()), sizeof g_lateText);
        std::memcpy(g_lateText, text.constData(), g_lateTextSize);
    }
    g_held.store(true);
}

void ReleaseInterrupts() {
    if (!g_held.exchange(false))
        return;
    // A signal that came meanwhile ends the process now, as it would have then.
    if (const int signal = g_late.exchange(0); signal != 0) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == OnInterrupt)
            OnInterrupt(signal);
        else
            ::raise(signal);
    }
}

bool InterruptsHeld() {
    return g_held.load();
}

int LateInterrupt() {
    return g_late.load();
}

void RemoveTemporariesOnInterrupt() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        for (int other : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&action.sa_mask, other);
        ::sigaction(signal, &action, nullptr);
    }
}

TInterruptGuard::TInterruptGuard(const QString& path) : slot_(Take(QFile::encodeName(path), -1, 0, false)) {}

// A handle of the guard's own: the writer's may be closed, and its number taken by another file,
// before the guard goes.
TInterruptGuard::TInterruptGuard(int fd, off_t size, const QString& note)
    : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {
    if (fd_ >= 0)
        slot_ = Take(QFile::encodeName(note), fd_, size, true);
}

int TInterruptGuard::Create(const QString& path, int flags, mode_t mode) {
    Release();
    const QByteArray name = QFile::encodeName(path);
    // Blocked first: the handler must never run on this thread while its slot is Pending.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const int slot = Take(name, -1, 0, false, Pending);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Either the handler finds the slot Pending, or this finds the handler begun and makes nothing.
    int fd = -1;
    int error = EINTR;
    if (!g_interrupted.load()) {
        fd = ::open(name.constData(), flags, mode);
        error = errno;
    }
    if (slot >= 0)
        g_slots[slot].state.store(fd >= 0 ? Ready : Free, std::memory_order_release);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd >= 0)
        slot_ = slot;
    errno = error;
    return fd;
}

TInterruptGuard::~TInterruptGuard() {
    Release();
}

void TInterruptGuard::Release() {
    if (slot_ >= 0)
        g_slots[slot_].state.store(Free, std::memory_order_release);
    slot_ = -1;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace Platform
