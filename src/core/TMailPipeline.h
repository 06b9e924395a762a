#pragma once
// One thread reads the mails of a source in order; several build and convert them ahead of the loop,
// which takes the results one by one in source order. Mails travel in small batches of neighbours,
// so the threads meet once per batch rather than once per mail, and only a bounded number of mails is
// ahead of the loop, so memory does not grow with the source.
#include "Tbasicmailparser.h"
#include "UserInteraction.h"
#include "WorkThreads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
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

    static constexpr int kBatchMails = 16;

    // Starts the reader and the workers at once; the first mail read is the one at start.
    TMailPipeline(TBasicMailParser& source, int start, int count, int threads,
                  const std::function<TWorker()>& makeWorker)
        : FSource(source), FStart(start), FCount(count), FWindow(threads * 2 * kBatchMails), FWaited(start),
          FCurrentFirst(start) {
        FReturned.resize(size_t(threads));
        try {
            FThreads.emplace_back([this] { Read(); });
            for (int i = 0; i < threads; ++i)
                FThreads.emplace_back([this, i, worker = makeWorker()] { Work(i, worker); });
        } catch (...) {
            // The threads that did start are let go before the error goes on.
            Stop();
            throw;
        }
    }

    ~TMailPipeline() { Stop(); }

    TMailPipeline(const TMailPipeline&) = delete;
    TMailPipeline& operator=(const TMailPipeline&) = delete;

    // The result of the mail at index, waiting for it; indexes are taken one after the other. The
    // result stays the pipeline's, valid until the next batch is taken: the worker that made it frees
    // it, since memory one thread allocates and another frees makes threads queue on the allocator's
    // locks. The messages the reader's and the worker's user interaction received come with it, for
    // the caller to show.
    TResult& Take(int index, TMessages& messages) {
        const int offset = index - FCurrentFirst;
        if (offset < 0 || offset >= int(FCurrent.results.size())) {
            const int first = FirstOfBatch(index);
            {
                std::unique_lock lock(FMutex);
                if (!FCurrent.results.empty())
                    FReturned[size_t(FCurrent.worker)].push_back(std::move(FCurrent.results));
                FWaited = first;
                FReady.wait(lock, [&] { return FDone.count(first) > 0; });
                FCurrent = std::move(FDone.extract(first).mapped());
            }
            FCurrentFirst = first;
            // The batch before is done with: the reader may go on.
            FSpace.notify_one();
        }
        TDone& done = FCurrent.results[size_t(index - FCurrentFirst)];
        messages = std::move(done.messages);
        return done.result;
    }

    int Count() const { return FCount; }
    // Held by whoever uses the source besides the pipeline's reader.
    std::mutex& SourceLock() { return FSourceLock; }

private:
    struct TRead {
        TBasicMailParser::TMailBuilder builder;
        TMessages messages;
    };
    struct TBatch {
        int first = 0;
        std::vector<TRead> mails;
    };
    struct TDone {
        TResult result;
        TMessages messages;
    };
    struct TDoneBatch {
        int worker = 0;
        std::vector<TDone> results;
    };

    void Stop() {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FSpace.notify_all();
        FWork.notify_all();
        for (std::thread& thread : FThreads)
            thread.join();
        FThreads.clear();
    }

    int FirstOfBatch(int index) const { return FStart + (index - FStart) / kBatchMails * kBatchMails; }

    // The one reader: the source is read in order, a bounded number of mails ahead of the loop.
    void Read() {
        // Workers never talk to the user: what they would show travels with their result.
        TDeferredUserInteraction deferred;
        const TScopedThreadUserInteraction scoped(&deferred);
        for (int first = FStart; first < FCount; first += kBatchMails) {
            {
                std::unique_lock lock(FMutex);
                FSpace.wait(lock, [&] { return FStop || first < FWaited + FWindow; });
                if (FStop)
                    return;
            }
            TBatch batch{first, {}};
            const int end = std::min(FCount, first + kBatchMails);
            batch.mails.reserve(size_t(end - first));
            {
                const std::lock_guard source(FSourceLock);
                for (int index = first; index < end; ++index) {
                    TRead& read = batch.mails.emplace_back();
                    try {
                        read.builder = FSource.ReadMail(index);
                    } catch (...) {
                        read.builder = [error = std::current_exception()]() -> std::unique_ptr<TBasicMail> {
                            std::rethrow_exception(error);
                        };
                    }
                    read.messages = deferred.TakeMessages();
                }
            }
            {
                const std::lock_guard lock(FMutex);
                FRead.push_back(std::move(batch));
            }
            FWork.notify_one();
        }
    }

    void Work(int self, const TWorker& worker) {
        TDeferredUserInteraction deferred;
        const TScopedThreadUserInteraction scoped(&deferred);
        for (;;) {
            TBatch batch;
            std::vector<std::vector<TDone>> returned;
            {
                std::unique_lock lock(FMutex);
                FWork.wait(lock, [&] { return FStop || !FRead.empty(); });
                if (FStop)
                    return;
                batch = std::move(FRead.front());
                FRead.pop_front();
                returned.swap(FReturned[size_t(self)]);
            }
            // This thread's results the loop is done with are freed by the thread that made them.
            returned.clear();
            TDoneBatch done{self, {}};
            done.results.reserve(batch.mails.size());
            for (TRead& read : batch.mails) {
                TDone& result =
                    done.results.emplace_back(TDone{worker(read.builder), std::move(read.messages)});
                result.messages += deferred.TakeMessages();
                // The mail's bytes go as soon as it is done.
                read.builder = nullptr;
            }
            bool awaited = false;
            {
                const std::lock_guard lock(FMutex);
                FDone.emplace(batch.first, std::move(done));
                awaited = batch.first == FWaited;
            }
            // Only the batch the loop waits for is worth waking it.
            if (awaited)
                FReady.notify_one();
        }
    }

    TBasicMailParser& FSource;
    const int FStart;
    const int FCount;
    const int FWindow; // mails the reader may be ahead of the batch the loop waits for
    std::mutex FMutex;
    std::condition_variable FSpace; // the reader waits for the loop
    std::condition_variable FWork;  // the workers wait for the reader
    std::condition_variable FReady; // the loop waits for the workers
    std::deque<TBatch> FRead;
    std::map<int, TDoneBatch> FDone;
    std::vector<std::vector<std::vector<TDone>>> FReturned; // per worker: its results the loop is done with
    int FWaited;                                            // the first mail of the batch the loop takes from
    bool FStop = false;
    std::mutex FSourceLock;
    std::vector<std::thread> FThreads;
    // The loop's own: the batch it takes from, outside the lock.
    TDoneBatch FCurrent;
    int FCurrentFirst;
};
