#include "scenery/Symload.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <typeinfo>
#include <unordered_map>

#include "scenery/Symfile.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"

namespace {

thread_local SymLoadRecord* recording = nullptr;
thread_local SymParallelLoad* runningLoad = nullptr;

// Workers at most: beyond this the walk's thread, which replays every parse, is the bottleneck.
constexpr unsigned kMostThreads = 8;

struct Job {
  SymInclude* include = nullptr;
  SymFile* file = nullptr;
  SymFile* copy = nullptr;  // reads the file's text in place; owned by the job until taken
  std::vector<std::string> entries;
  const char* text = nullptr;
  size_t size = 0;
  SymLoadRecord record;
  enum class State { Queued, Running, Done, Taken } state = State::Queued;
};

// Parses the copy as the file's own Load parses the file, recording what the statements ask.
void Run(Job& job, bool worker) {
  if (worker) SymText::PrepareThreadHeap();
  recording = &job.record;
  auto* withParameters = dynamic_cast<SymIncFile*>(job.copy);
  if (withParameters) withParameters->SetParameters(job.entries.data(), static_cast<int>(job.entries.size()));
  try {
    job.copy->StartReading();
    SymPos pos = job.copy->TextBegin();
    job.copy->ParseBody(*job.copy, pos, false);
    job.copy->SetTokenStart(job.copy->TextEnd() - 1);
  } catch (...) {
    // Out of memory on a worker: the walk's thread reads the file again and meets it there.
    job.record.Drop();
  }
  if (withParameters) withParameters->SetParameters(nullptr, 0);
  recording = nullptr;
}

// Every statement below `first` (and its followers) that reads from `from` reads from `to`.
void MoveSources(SymItem* first, SymBuffer* from, SymBuffer* to) {
  std::vector<SymItem*> lists{first};
  while (!lists.empty()) {
    SymItem* c = lists.back();
    if (!c) {
      lists.pop_back();
      continue;
    }
    lists.back() = c->Next();
    if (c->source == from) c->source = to;
    if (SymItem* child = c->FirstChild()) lists.push_back(child);
  }
}

}  // namespace

SymLoadRecord* RecordingLoad() { return recording; }
SymParallelLoad* RunningParallelLoad() { return runningLoad; }
void SetRunningParallelLoad(SymParallelLoad* load) { runningLoad = load; }

struct SymParallelLoad::Impl {
  SymScenery* scenery = nullptr;
  unsigned wanted = 0;  // workers to start with the first parse queued
  std::mutex guard;
  std::condition_variable work, done;
  std::deque<std::shared_ptr<Job>> queue;
  bool stop = false;
  std::vector<std::thread> workers;
  // By include; touched by the walk's thread alone.
  std::unordered_map<const SymItem*, std::shared_ptr<Job>> jobs;

  void Work() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(guard);
        work.wait(lock, [&] { return stop || !queue.empty(); });
        if (stop) return;
        job = std::move(queue.front());
        queue.pop_front();
        if (job->state != Job::State::Queued) continue;
        job->state = Job::State::Running;
      }
      Run(*job, true);
      {
        std::lock_guard<std::mutex> lock(guard);
        job->state = Job::State::Done;
      }
      done.notify_all();
    }
  }

  // Makes the job the walk's own: a queued one is taken back and run on this thread, a running
  // one awaited.
  void Claim(Job& job) {
    bool runHere = false;
    {
      std::unique_lock<std::mutex> lock(guard);
      if (job.state == Job::State::Queued) {
        job.state = Job::State::Taken;
        runHere = true;
      } else {
        done.wait(lock, [&] { return job.state == Job::State::Done; });
      }
    }
    if (runHere) Run(job, false);
  }

  // Ends a job without using it. Its statements are destroyed on this thread: nothing of the
  // scenery knows them.
  void Discard(Job& job) {
    {
      std::unique_lock<std::mutex> lock(guard);
      if (job.state == Job::State::Queued) job.state = Job::State::Taken;
      done.wait(lock, [&] { return job.state != Job::State::Running; });
    }
    delete job.copy;
    job.copy = nullptr;
  }
};

std::unique_ptr<SymParallelLoad> SymParallelLoad::Start() {
  SymScenery* scenery = CurrentScenery;
  if (!scenery || !scenery->HasLists()) return nullptr;
  unsigned n = scenery->loadThreads > 0 ? static_cast<unsigned>(scenery->loadThreads)
                                        : std::max(1u, std::thread::hardware_concurrency());
  n = std::min(n, kMostThreads);
  if (n <= 1) return nullptr;
  std::unique_ptr<SymParallelLoad> load(new SymParallelLoad(static_cast<int>(n - 1)));
  load->impl_->scenery = scenery;
  return load;
}

SymParallelLoad::SymParallelLoad(int workers) : impl_(std::make_unique<Impl>()) {
  impl_->wanted = static_cast<unsigned>(workers);
}

SymParallelLoad::~SymParallelLoad() {
  Impl& d = *impl_;
  {
    std::lock_guard<std::mutex> lock(d.guard);
    d.stop = true;
    for (auto& job : d.queue)
      if (job->state == Job::State::Queued) job->state = Job::State::Taken;
    d.queue.clear();
  }
  d.work.notify_all();
  for (std::thread& t : d.workers) t.join();
  auto jobs = std::move(d.jobs);
  d.jobs.clear();
  for (auto& [include, job] : jobs) d.Discard(*job);
  jobs.clear();
  if (d.scenery && d.scenery == CurrentScenery) d.scenery->DropPendingFiles();
}

void SymParallelLoad::Offer(SymInclude& include) {
  Impl& d = *impl_;
  if (d.scenery != CurrentScenery || d.jobs.count(&include)) return;
  SymFile* file = include.file;
  // Only the plain file classes: a class of its own may read in its own way.
  if (!file || (typeid(*file) != typeid(SymFile) && typeid(*file) != typeid(SymIncFile))) return;
  if (file->IsParsing() || file->firstChild || !file->ReadAhead()) return;
  if (file->TextSize() < d.scenery->parallelFromBytes) return;
  auto job = std::make_shared<Job>();
  job->include = &include;
  job->file = file;
  job->entries = include.entries.ToVector();
  job->text = file->TextBegin();
  job->size = file->TextSize();
  if (typeid(*file) == typeid(SymIncFile))
    job->copy = new SymIncFile(nullptr, file->fileName, true);
  else
    job->copy = new SymFile(nullptr, file->fileName, true);
  job->copy->unregistered = true;
  job->copy->ShareText(*file);
  // The marks the include gives the items read (inside an origin block, inside a train set).
  job->copy->flags = (job->copy->flags & ~symflag::Inherited) | (include.flags & symflag::Inherited);
  job->record.firstInitAtStart = d.scenery->FirstInitSeen();
  d.jobs.emplace(&include, job);
  {
    std::lock_guard<std::mutex> lock(d.guard);
    d.queue.push_back(job);
  }
  if (d.workers.size() < d.wanted) {
    try {
      d.workers.emplace_back([&d] { d.Work(); });
    } catch (...) {
      d.wanted = static_cast<unsigned>(d.workers.size());  // no more threads: the walk runs the rest
    }
  }
  d.work.notify_one();
}

bool SymParallelLoad::TakeInto(SymInclude& include) {
  Impl& d = *impl_;
  auto it = d.jobs.find(&include);
  if (it == d.jobs.end()) return false;
  std::shared_ptr<Job> job = std::move(it->second);
  d.jobs.erase(it);
  d.Claim(*job);
  SymFile* file = job->file;
  const SymLoadRecord& r = job->record;
  const bool usable = !r.dropped && d.scenery == CurrentScenery && file == include.file &&
                      file->TextBegin() == job->text && file->TextSize() == job->size &&
                      file->ReadText() == job->text && !file->firstChild && !file->IsParsing() &&
                      !(r.askedFirstInit && r.firstInitAtStart != d.scenery->FirstInitSeen()) &&
                      d.scenery->CanReplay(r);
  if (!usable) {
    d.Discard(*job);
    return false;
  }
  // As the file's own Load leaves it: loaded, read to its end, its counters where the parse
  // left them; then what the statements asked, in their order; then the statements.
  file->loadState = SymFile::LoadState::Loaded;
  file->line = job->copy->line;
  file->SetTokenStart(file->TextEnd() - 1);
  if (auto* withParameters = dynamic_cast<SymIncFile*>(file))
    withParameters->RaiseHighestParameter(static_cast<SymIncFile*>(job->copy)->HighestParameter());
  if (file != static_cast<SymBuffer*>(d.scenery)) d.scenery->NoteFileLoading(file);
  // Statements that read a texture name the buffer they are read from: the file, not its copy.
  for (SymLoadOp& op : job->record.ops) {
    if (op.item == job->copy) op.item = file;
    if (op.owner == job->copy) op.owner = file;
  }
  d.scenery->Replay(job->record);
  SymItem* first = job->copy->firstChild;
  job->copy->firstChild = nullptr;
  job->copy->appendHint = nullptr;
  for (SymItem* c = first; c; c = c->Next()) c->SetOwner(file);
  MoveSources(first, job->copy, file);
  file->firstChild = first;
  file->appendHint = nullptr;
  delete job->copy;
  job->copy = nullptr;
  return true;
}

void SymParallelLoad::Forget(const SymItem* item) {
  Impl& d = *impl_;
  if (d.jobs.empty()) return;
  auto it = d.jobs.find(item);
  if (it == d.jobs.end()) return;
  std::shared_ptr<Job> job = std::move(it->second);
  d.jobs.erase(it);
  d.Discard(*job);
}
