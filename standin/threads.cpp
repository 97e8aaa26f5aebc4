// Threads: the identity every thread has towards the desktop, and CreateThread on pthreads
// (std::thread reports failure by throwing, which this program never does).
#include <atomic>
#include <memory>

#include "standin/state.h"

namespace standin::detail {
namespace {

thread_local DWORD presetId = 0;

// Constructed on a thread's first call to the desktop; its destructor runs when the thread
// ends, and takes the thread's windows with it, as the system does.
struct ThreadIdentity {
  DWORD id;
  ThreadIdentity() : id(presetId != 0 ? presetId : newThreadId()) {}
  ~ThreadIdentity() { endThread(id); }
  ThreadIdentity(const ThreadIdentity&) = delete;
  ThreadIdentity& operator=(const ThreadIdentity&) = delete;
};

struct StartRequest {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
  DWORD id;
};

void* runThread(void* raw) {
  std::unique_ptr<StartRequest> request(static_cast<StartRequest*>(raw));
  presetCurrentThreadId(request->id);
  request->start(request->parameter);
  return nullptr;
}

}  // namespace

DWORD newThreadId() {
  static std::atomic<DWORD> next{100};
  return next.fetch_add(4);
}

DWORD currentThreadId() {
  thread_local ThreadIdentity identity;
  return identity.id;
}

void presetCurrentThreadId(DWORD id) { presetId = id; }

bool releaseThreadHandle(Desktop& d, std::uintptr_t handle) {
  auto found = d.threadHandles.find(handle);
  if (found == d.threadHandles.end()) {
    return false;
  }
  std::shared_ptr<ThreadRun> run = found->second;
  d.threadHandles.erase(found);
  // Nobody will join it any more; a join already under way finishes on its own.
  if (!run->joined && !run->joining) {
    pthread_detach(run->thread);
  }
  return true;
}

void resetThreads(Desktop& d) {
  while (!d.threadHandles.empty()) {
    releaseThreadHandle(d, d.threadHandles.begin()->first);
  }
}

}  // namespace standin::detail

using namespace standin::detail;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES /*attributes*/, SIZE_T /*stackSize*/,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD threadId) {
  Desktop& d = desktop();
  {
    std::lock_guard lock(d.mutex);
    recordCall(d, "CreateThread", {flags});
    // Creation flags (a suspended start) are not provided.
    if (d.faults.createThread || start == nullptr || flags != 0) {
      return nullptr;
    }
  }
  auto run = std::make_shared<ThreadRun>();
  auto* request = new StartRequest{start, parameter, newThreadId()};
  const DWORD id = request->id;
  if (pthread_create(&run->thread, nullptr, runThread, request) != 0) {
    delete request;
    return nullptr;
  }
  const std::uintptr_t handle = newHandle();
  {
    std::lock_guard lock(d.mutex);
    d.threadHandles[handle] = run;
  }
  if (threadId != nullptr) {
    *threadId = id;
  }
  return asHandle<HANDLE>(handle);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  Desktop& d = desktop();
  std::unique_lock lock(d.mutex);
  auto found = d.threadHandles.find(handleValue(handle));
  // Only waiting for a thread to end, without a time limit, is provided.
  if (found == d.threadHandles.end() || milliseconds != INFINITE) {
    return WAIT_FAILED;
  }
  std::shared_ptr<ThreadRun> run = found->second;
  if (run->joining || run->joined) {
    run->joinedSignal.wait(lock, [&] { return run->joined; });
    return WAIT_OBJECT_0;
  }
  run->joining = true;
  lock.unlock();
  // The ending thread takes the mutex to give up its windows, so it must be free here.
  pthread_join(run->thread, nullptr);
  lock.lock();
  run->joined = true;
  run->joinedSignal.notify_all();
  return WAIT_OBJECT_0;
}
