// The process's standard handles, and what the pipe queries report of standard input: the
// kind of pipe and the end the test script gave it (standin::setStandardInput), no pipe at all
// until then.
#include "standin/state.h"

using namespace standin::detail;

namespace {

using Kind = standin::StandardInput::Kind;

// A pipe's buffers when its maker asks for the default size, and the one instance that an
// anonymous pipe has, and the browser's pipes have.
constexpr DWORD kPipeBufferSize = 4096;
constexpr DWORD kPipeInstances = 1;

// Standard input's pipe, or null when that handle is no pipe, or is another handle.
const standin::StandardInput* pipeBehind(const Desktop& d, HANDLE handle) {
  if (handleValue(handle) != kStandardInputHandle) return nullptr;
  if (d.standardInput.kind == Kind::NotAPipe) return nullptr;
  return &d.standardInput;
}

}  // namespace

HANDLE GetStdHandle(DWORD which) {
  auto [d, lock] = lockedDesktop();
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (which == STD_INPUT_HANDLE) handle = asHandle<HANDLE>(kStandardInputHandle);
  if (which == STD_OUTPUT_HANDLE) handle = asHandle<HANDLE>(kStandardOutputHandle);
  if (which == STD_ERROR_HANDLE) handle = asHandle<HANDLE>(kStandardErrorHandle);
  recordCall(d, "GetStdHandle", {which});
  // The handle is the process's, not the caller's: the log says which it is, so a test can
  // tell a CloseHandle of it.
  d.calls.back().result = standin::handleId(handle);
  return handle;
}

BOOL GetNamedPipeInfo(HANDLE pipe, LPDWORD flags, LPDWORD outBufferSize, LPDWORD inBufferSize,
                      LPDWORD maxInstances) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "GetNamedPipeInfo", {standin::handleId(pipe)});
  const standin::StandardInput* found = pipeBehind(d, pipe);
  if (found == nullptr) return FALSE;
  // Every pipe here is a byte pipe. Each of the four results is optional.
  if (flags != nullptr) {
    *flags = (found->kind == Kind::PipeClient ? PIPE_CLIENT_END : PIPE_SERVER_END) | PIPE_TYPE_BYTE;
  }
  if (outBufferSize != nullptr) *outBufferSize = kPipeBufferSize;
  if (inBufferSize != nullptr) *inBufferSize = kPipeBufferSize;
  if (maxInstances != nullptr) *maxInstances = kPipeInstances;
  return TRUE;
}

BOOL GetNamedPipeServerProcessId(HANDLE pipe, PULONG serverProcessId) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "GetNamedPipeServerProcessId", {standin::handleId(pipe)});
  const standin::StandardInput* found = pipeBehind(d, pipe);
  if (found == nullptr || found->serverQueryFails || serverProcessId == nullptr) return FALSE;
  // Either end answers with the process that made the pipe: from the server end that may be
  // another process than the one holding it now.
  *serverProcessId = found->serverProcessId;
  return TRUE;
}
