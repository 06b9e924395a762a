/*
 * Chooses a thread count and spreads numbered tasks over threads that draw the next number from a
 * shared counter, so a slow task does not hold up the others.
 */
#include "WorkThreads.h"

#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

int ConversionThreadCount() {
    bool ok = false;
    const int set = qEnvironmentVariableIntValue("KELTRA_THREADS", &ok);
    if (ok && set > 0)
        return set;
    return std::max(1, QThread::idealThreadCount());
}

void RunTasks(int tasks, int threads, const std::function<void(int)>& run) {
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::exception_ptr error;
    int errorTask = tasks;
    auto work = [&] {
        for (int task = next++; task < tasks && !failed; task = next++) {
            try {
                run(task);
            } catch (...) {
                const std::lock_guard lock(mutex);
                // Tasks already running can fail after the first failure; comparing numbers keeps
                // the lowest one's exception.
                if (task < errorTask) {
                    errorTask = task;
                    error = std::current_exception();
                }
                failed = true;
            }
        }
    };
    std::vector<std::thread> helpers;
    try {
        // Starts at 1 because the calling thread works too; with threads at 1 or less it does
        // everything itself.
        for (int i = 1; i < std::min(threads, tasks); ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for still do every task.
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    // Read without the lock, as every helper has been joined.
    if (error)
        std::rethrow_exception(error);
}
