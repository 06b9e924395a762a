#pragma once
// One thread reads the mails of a source in order; several build and convert them ahead of the loop,
// which takes the results one by one in source order. Only a bounded number of mails is ahead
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
    using TMessages = QList<TDeferredUserInteraction::Message>;

    // Starts the reader and the workers at once; the first mail read is the one at start.
    TMailPipeline(TBasicMailParser& source, int start, int count, int threads,
                  const std::function<TWorker()>& makeWorker)
        : FSource(source), FCount(count), FTaken(start), FWindow(threads * 4) {
        FThreads.emplace_back([this, start] { Read(start); });
        for (int i = 0; i < threads; ++i)
            FThreads.emplace_back([this, worker = makeWorker()] { Work(worker); });
    }

    ~TMailPipeline() {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FSpace.notify_all();
        FWork.notify_all();
        for (std::thread& thread : FThreads)
            thread.join();
    }

    TMailPipeline(const TMailPipeline&) = delete;
    TMailPipeline& operator=(const TMailPipeline&) = delete;

    // The result of the mail at index, waiting for it; indexes are taken one after the other. The
    // messages the reader's and the worker's user interaction received come with it, for the caller
    // to show.
    TResult Take(int index, TMessages& messages) {
        std::unique_lock lock(FMutex);
        FTaken = index;
        FReady.wait(lock, [&] { return FDone.count(index) > 0; });
        auto node = FDone.extract(index);
        FTaken = index + 1;
        lock.unlock();
        // One more mail may be read ahead.
        FSpace.notify_one();
        messages = std::move(node.mapped().messages);
        return std::move(node.mapped().result);
    }

    int Count() const { return FCount; }
    // Held by whoever uses the source besides the pipeline's reader.
    std::mutex& SourceLock() { return FSourceLock; }

private:
    struct TRead {
        TBasicMailParser::TMailBuilder builder;
        TMessages messages;
    };
    struct TDone {
        TResult result;
        TMessages messages;
    };

    // The one reader: the source is read in order, a bounded number of mails ahead of the loop.
    void Read(int start) {
        // Workers never talk to the user: what they would show travels with their result.
        TDeferredUserInteraction deferred;
        const TScopedThreadUserInteraction scoped(&deferred);
        for (int index = start; index < FCount; ++index) {
            {
                std::unique_lock lock(FMutex);
                FSpace.wait(lock, [&] { return FStop || index < FTaken + FWindow; });
                if (FStop)
                    return;
            }
            TRead read;
            {
                const std::lock_guard source(FSourceLock);
                try {
                    read.builder = FSource.ReadMail(index);
                } catch (...) {
                    read.builder = [error = std::current_exception()]() -> std::unique_ptr<TBasicMail> {
                        std::rethrow_exception(error);
                    };
                }
            }
            read.messages = deferred.TakeMessages();
            {
                const std::lock_guard lock(FMutex);
                FRead.emplace(index, std::move(read));
            }
            FWork.notify_one();
        }
    }

    void Work(const TWorker& worker) {
        TDeferredUserInteraction deferred;
        const TScopedThreadUserInteraction scoped(&deferred);
        for (;;) {
            int index = 0;
            TRead read;
            {
                std::unique_lock lock(FMutex);
                FWork.wait(lock, [&] { return FStop || !FRead.empty(); });
                if (FStop)
                    return;
                auto node = FRead.extract(FRead.begin());
                index = node.key();
                read = std::move(node.mapped());
            }
            TDone done{worker(read.builder), std::move(read.messages)};
            done.messages += deferred.TakeMessages();
            bool awaited = false;
            {
                const std::lock_guard lock(FMutex);
                FDone.emplace(index, std::move(done));
                awaited = index == FTaken;
            }
            // Only the mail the loop waits for is worth waking it.
            if (awaited)
                FReady.notify_one();
        }
    }

    TBasicMailParser& FSource;
    const int FCount;
    std::mutex FMutex;
    std::condition_variable FSpace; // the reader waits for the loop
    std::condition_variable FWork;  // the workers wait for the reader
    std::condition_variable FReady; // the loop waits for the workers
    std::map<int, TRead> FRead;
    std::map<int, TDone> FDone;
    int FTaken;
    const int FWindow;
    bool FStop = false;
    std::mutex FSourceLock;
    std::vector<std::thread> FThreads;
};

// The number of threads a conversion uses: KELTRA_THREADS when it holds a positive number, else one
// per core.
int ConversionThreadCount();
