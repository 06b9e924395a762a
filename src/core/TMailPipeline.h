#pragma once
// Reads the mails of a source in order and builds and converts them on several threads ahead of the
// loop, which takes the results one by one in source order. Only a bounded number of mails is ahead
// of the loop, so memory does not grow with the source.
#include "Tbasicmailparser.h"
#include "UserInteraction.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

template <typename TResult>
class TMailPipeline {
public:
    // Turns one read mail into a result on a worker thread; must not throw. Each thread has its own.
    using TWorker = std::function<TResult(const TBasicMailParser::TMailBuilder&)>;

    // Starts the threads at once; the first mail read is the one at start.
    TMailPipeline(TBasicMailParser& source, int start, int count, int threads,
                  const std::function<TWorker()>& makeWorker)
        : FSource(source), FCount(count), FNext(start), FTaken(start), FWindow(threads * 4) {
        for (int i = 0; i < threads; ++i)
            FThreads.emplace_back([this, worker = makeWorker()] { Run(worker); });
    }

    ~TMailPipeline() {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FSpace.notify_all();
        for (std::thread& thread : FThreads)
            thread.join();
    }

    TMailPipeline(const TMailPipeline&) = delete;
    TMailPipeline& operator=(const TMailPipeline&) = delete;

    // The result of the mail at index, waiting for it; indexes are taken in increasing order. The
    // messages the worker's user interaction received come with it, for the caller to show.
    TResult Take(int index, QList<TDeferredUserInteraction::Message>& messages) {
        std::unique_lock lock(FMutex);
        FTaken = index;
        FSpace.notify_all();
        FReady.wait(lock, [&] { return FDone.count(index) > 0; });
        auto node = FDone.extract(index);
        FTaken = index + 1;
        lock.unlock();
        FSpace.notify_all();
        messages = std::move(node.mapped().messages);
        return std::move(node.mapped().result);
    }

    int Count() const { return FCount; }
    // Held by whoever uses the source besides the pipeline's reads.
    std::mutex& SourceLock() { return FSourceLock; }

private:
    struct TDone {
        TResult result;
        QList<TDeferredUserInteraction::Message> messages;
    };

    void Run(const TWorker& worker) {
        // Workers never talk to the user: what they would show travels with their result.
        TDeferredUserInteraction deferred;
        const TScopedThreadUserInteraction scoped(&deferred);
        for (;;) {
            int index = 0;
            std::unique_lock source(FSourceLock, std::defer_lock);
            {
                std::unique_lock lock(FMutex);
                FSpace.wait(lock, [&] { return FStop || FNext >= FCount || FNext < FTaken + FWindow; });
                if (FStop || FNext >= FCount)
                    return;
                index = FNext++;
                // Taken before the index is let go, so the source is read in order.
                source.lock();
            }
            TBasicMailParser::TMailBuilder builder;
            try {
                builder = FSource.ReadMail(index);
            } catch (...) {
                builder = [error = std::current_exception()]() -> std::unique_ptr<TBasicMail> {
                    std::rethrow_exception(error);
                };
            }
            source.unlock();
            TDone done{worker(builder), {}};
            done.messages = deferred.TakeMessages();
            {
                std::lock_guard lock(FMutex);
                FDone.emplace(index, std::move(done));
            }
            FReady.notify_all();
        }
    }

    TBasicMailParser& FSource;
    const int FCount;
    std::mutex FMutex;
    std::condition_variable FSpace;
    std::condition_variable FReady;
    std::map<int, TDone> FDone;
    int FNext;
    int FTaken;
    const int FWindow;
    bool FStop = false;
    std::mutex FSourceLock;
    std::vector<std::thread> FThreads;
};

// The number of threads a conversion uses: KELTRA_THREADS when it holds a positive number, else one
// per core.
int ConversionThreadCount();
