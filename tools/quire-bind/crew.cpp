// The crew's helpers: each sleeps until a loop starts, takes its items a
// chunk at a time while any are left, and says when it is done with it.
#include "crew.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quire {

namespace {

// Takes and runs chunks of the job's items until none are left.
void TakeChunks(CrewJob& job) {
  while (true) {
    const size_t from = job.next.fetch_add(job.chunk, std::memory_order_relaxed);
    if (from >= job.count) return;
    job.run(job.each, from, std::min(from + job.chunk, job.count));
  }
}

void Help(Crew& crew) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> hold(crew.lock);
  while (true) {
    crew.wake.wait(hold, [&] { return crew.ending || (crew.job && crew.jobs != seen); });
    if (crew.ending) return;
    seen = crew.jobs;
    CrewJob& job = *crew.job;
    ++job.helping;
    hold.unlock();
    TakeChunks(job);
    hold.lock();
    if (--job.helping == 0) crew.rest.notify_all();
  }
}

// The processors idle now, of the given: those that the busier of the
// threads ready to run (this one among them) and the last minute's load
// average leave; all but this one's where the system does not say.
size_t IdleProcessors(size_t processors) {
  size_t busy = 0;
  if (FILE* stat = std::fopen("/proc/stat", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, stat)) {
      if (std::sscanf(line, "procs_running %zu", &busy) == 1) break;
    }
    std::fclose(stat);
  }
  double load = 0;
  if (getloadavg(&load, 1) == 1) busy = std::max(busy, static_cast<size_t>(std::ceil(load)));
  if (busy == 0) return processors - 1;
  return busy < processors ? processors - busy : 0;
}

}  // namespace

Crew::Crew(size_t most, bool onlyIdle) {
  const size_t processors = std::max<size_t>(std::thread::hardware_concurrency(), 1);
  // (Half the idle ones at most, as other work may start any time.)
  const size_t count = std::min(most, onlyIdle ? IdleProcessors(processors) / 2 : processors - 1);
  for (size_t i = 0; i < count; ++i) helpers.emplace_back(Help, std::ref(*this));
}

Crew::~Crew() {
  {
    std::lock_guard<std::mutex> hold(lock);
    ending = true;
  }
  wake.notify_all();
  for (std::thread& helper : helpers) helper.join();
}

void RunJob(Crew& crew, CrewJob& job) {
  if (!crew.helpers.empty() && job.count > job.chunk) {
    {
      std::lock_guard<std::mutex> hold(crew.lock);
      crew.job = &job;
      ++crew.jobs;
    }
    crew.wake.notify_all();
  }
  TakeChunks(job);
  // Every item is taken; wait for the helpers still running one, and let
  // none join after.
  std::unique_lock<std::mutex> hold(crew.lock);
  crew.rest.wait(hold, [&] { return job.helping == 0; });
  if (crew.job == &job) crew.job = nullptr;
}

}  // namespace quire
