// A few threads that share out the items of a loop with the thread that
// runs it, for the word chooser's loops over lines and candidates. Which
// thread runs an item changes from run to run, so an item writes only what
// is its own, and the results are those of one thread. The calling thread
// works too and never waits for a helper to wake: on a busy machine it
// runs the items alone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quire {

// One loop being shared out.
struct CrewJob {
  size_t count = 0, chunk = 1;    // items, and how many a thread takes at a time
  void* each = nullptr;           // the item procedure, run by run(each, from, to)
  void (*run)(void*, size_t, size_t) = nullptr;
  std::atomic<size_t> next{0};    // the first item no thread has taken
  size_t helping = 0;             // helpers at work on it (under the crew's lock)
};

struct Crew {
  std::mutex lock;
  std::condition_variable wake, rest;
  CrewJob* job = nullptr;         // the loop running now, if any
  uint64_t jobs = 0;              // loops started, so that a helper joins each once
  bool ending = false;
  std::vector<std::thread> helpers;

  // Starts up to `most` helpers, fewer where the machine has fewer
  // processors, and with onlyIdle no more than half of those idle: a
  // helper that waits for a processor while it holds items holds up the
  // loop, so on a busy machine the calling thread runs them alone.
  explicit Crew(size_t most, bool onlyIdle = true);
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
};

// Runs the job's items on this thread and any helper free to join.
void RunJob(Crew& crew, CrewJob& job);

// Runs each(i) for every i below count, taken `chunk` at a time, and
// returns when all have run.
template <typename Each>
void ShareOut(Crew& crew, size_t count, size_t chunk, Each&& each) {
  CrewJob job;
  job.count = count;
  job.chunk = chunk;
  job.each = &each;
  job.run = [](void* e, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) (*static_cast<std::remove_reference_t<Each>*>(e))(i);
  };
  RunJob(crew, job);
}

}  // namespace quire
