#pragma once
#include <cstdio>
#include <exception>
#include <functional>

namespace orvcore::threads {

// Runs one pool job and drops it (with what it captured) before returning.
// A job that throws is reported and the worker goes on.
inline void RunPoolJob(std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pool job failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "pool job failed with an unknown exception\n");
    }
    job = nullptr;
}

} // namespace orvcore::threads
