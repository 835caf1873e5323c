// The crew's helpers: each sleeps until a loop starts, takes its items a
// chunk at a time while any are left, and says when it is done with it.
#include "crew.h"

#include <algorithm>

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

}  // namespace

Crew::Crew(size_t most) {
  const size_t threads = std::max<size_t>(std::thread::hardware_concurrency(), 1);
  for (size_t i = 0; i < std::min(most, threads - 1); ++i) helpers.emplace_back(Help, std::ref(*this));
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
