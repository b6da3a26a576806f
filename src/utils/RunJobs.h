#pragma once
// Runs a list of jobs on a few threads and returns once all of them ended: the unpacking of an
// archive, the decoding of a show's pictures, the deflating of a save, the pictures a library
// imports. The calling thread takes a share of the jobs, so a run needs no thread of its own:
// a thread that cannot be made leaves its share to the others, down to the calling thread
// alone.
//
// Jobs are handed out in order. `deliver`, when given, takes the jobs' results in that order,
// one at a time, each as soon as its job and every job before it are done; at most `workers`
// jobs are done and not yet delivered, so results never pile up behind a slow one.
//
// A job or a delivery that throws stops the run: no further job is handed out, the jobs
// running end (their stop token is stopped, so one waiting for others can give up), every
// thread is joined, and the first exception is rethrown to the caller. A delivery returning
// false stops the run the same way, without an error.
#include <cstddef>
#include <functional>
#include <stop_token>

namespace ks::utils {

struct Job {
    // The job's place in the list.
    std::size_t index = 0;
    // Which of the run's threads runs it, below `workers`; the calling thread is 0.
    std::size_t worker = 0;
    // Stopped once the run stops.
    std::stop_token stop;
};

// The threads worth running on this machine for work that keeps a core busy: 1 to 8.
std::size_t jobWorkers();

// Runs work for every index below `count` on up to `workers` threads (at least the calling one).
void runJobs(std::size_t count, std::size_t workers, const std::function<void(const Job&)>& work,
             const std::function<bool(std::size_t)>& deliver = {});

} // namespace ks::utils
