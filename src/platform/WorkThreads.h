#pragma once
// How many threads a long piece of work (a conversion, a mailbox scan) spreads over, and a way to
// spread independent tasks over them.
#include <functional>

// KELTRA_THREADS when it holds a positive number, else one per core.
int ConversionThreadCount();

// Runs run(0) .. run(tasks - 1) on up to threads threads (the caller's among them), each task once,
// and returns when all are done. An exception from a task stops the tasks not yet begun and is
// raised here; of several, the one of the lowest task.
void RunTasks(int tasks, int threads, const std::function<void(int)>& run);
