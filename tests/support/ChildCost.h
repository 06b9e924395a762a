#pragma once
// Runs a step of a test in a child process of its own and tells what it cost: how far the child's
// resident memory grew above what it started with, at its peak, and how long the step took. The
// child starts as a copy of the test process, so the growth is the step's alone.
#include <chrono>
#include <exception>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct TChildCost {
    bool ok = false;   // the step returned true, without throwing
    long peakKiB = -1; // growth of the resident set at its peak
    double seconds = -1;
};

inline TChildCost RunInChild(const std::function<bool()>& step) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        TChildCost cost;
        try {
            cost.ok = step();
        } catch (const std::exception&) {
            cost.ok = false;
        }
        cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        cost.peakKiB = after.ru_maxrss - before.ru_maxrss;
        [[maybe_unused]] const ssize_t n = ::write(fds[1], &cost, sizeof cost);
        ::_exit(0);
    }
    ::close(fds[1]);
    TChildCost cost;
    if (pid < 0 || ::read(fds[0], &cost, sizeof cost) != ssize_t(sizeof cost))
        cost = {};
    ::close(fds[0]);
    if (pid > 0)
        ::waitpid(pid, nullptr, 0);
    return cost;
}

// Sanitizer builds keep freed memory aside for a while, so only plain builds can hold a bound on it;
// they also run several times slower, which bounds on time allow for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryIsMeasurable = false;
inline constexpr int kTimeFactor = 5;
#else
inline constexpr bool kMemoryIsMeasurable = true;
inline constexpr int kTimeFactor = 1;
#endif
