// The standard handles and what the pipe queries report of standard input, as the test script
// sets it; a standard stream the process was started without.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>

#include "platform/win32.h"
#include "standin/desktop.h"
#include "support/case_name.h"

namespace {

using Kind = standin::StandardInput::Kind;

constexpr DWORD kMaker = 4242;

TEST(StandardHandles, ThreeDistinctHandlesAndNoOther) {
  standin::resetDesktop();
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  for (const HANDLE handle : {input, output, error}) {
    EXPECT_NE(handle, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
  }
  EXPECT_NE(input, output);
  EXPECT_NE(output, error);
  EXPECT_NE(input, error);
  EXPECT_EQ(GetStdHandle(0), INVALID_HANDLE_VALUE);
}

struct StandardInputCase {
  const char* name;
  standin::StandardInput input;
  BOOL isPipe;
  DWORD flags;
  BOOL serverKnown;
};

void PrintTo(const StandardInputCase& c, std::ostream* out) { *out << c.name; }

class NamedPipeQueries : public ::testing::Test,
                         public ::testing::WithParamInterface<StandardInputCase> {};

TEST_P(NamedPipeQueries, ReportStandardInputAsTheScriptMadeIt) {
  const StandardInputCase& c = GetParam();
  standin::resetDesktop();
  standin::setStandardInput(c.input);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);

  DWORD flags = 0xFFFF;
  DWORD out = 0;
  DWORD in = 0;
  DWORD instances = 0;
  ASSERT_EQ(GetNamedPipeInfo(input, &flags, &out, &in, &instances), c.isPipe);
  if (c.isPipe) {
    EXPECT_EQ(flags, c.flags | PIPE_TYPE_BYTE);
    EXPECT_GT(out, 0u);
    EXPECT_GT(in, 0u);
    EXPECT_EQ(instances, 1u);
    // Every result is optional.
    EXPECT_TRUE(GetNamedPipeInfo(input, nullptr, nullptr, nullptr, nullptr));
  }

  ULONG server = 0;
  EXPECT_EQ(GetNamedPipeServerProcessId(input, &server), c.serverKnown);
  // Either end names the pipe's maker.
  EXPECT_EQ(server, c.serverKnown ? kMaker : 0u);

  // The other standard handles are no pipes.
  for (const DWORD other : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    EXPECT_FALSE(GetNamedPipeInfo(GetStdHandle(other), &flags, nullptr, nullptr, nullptr));
    EXPECT_FALSE(GetNamedPipeServerProcessId(GetStdHandle(other), &server));
  }
}

const StandardInputCase kStandardInputCases[] = {
    {"no pipe", {Kind::NotAPipe, kMaker}, FALSE, 0, FALSE},
    {"a named pipe's client end", {Kind::PipeClient, kMaker}, TRUE, PIPE_CLIENT_END, TRUE},
    {"a named pipe's server end", {Kind::PipeServer, kMaker}, TRUE, PIPE_SERVER_END, TRUE},
    {"an anonymous pipe's read end", {Kind::AnonymousPipe, kMaker}, TRUE, PIPE_SERVER_END, TRUE},
    {"a client end whose server cannot be asked",
     {Kind::PipeClient, kMaker, true},
     TRUE,
     PIPE_CLIENT_END,
     FALSE},
};
INSTANTIATE_TEST_SUITE_P(For, NamedPipeQueries, ::testing::ValuesIn(kStandardInputCases),
                         CaseName{});

TEST(NamedPipeQueries, AResetDesktopHasNoPipeOnStandardInput) {
  standin::resetDesktop();
  standin::setStandardInput({Kind::PipeClient, kMaker});
  standin::resetDesktop();
  DWORD flags = 0;
  EXPECT_FALSE(GetNamedPipeInfo(GetStdHandle(STD_INPUT_HANDLE), &flags, nullptr, nullptr, nullptr));
}

// A child forked with its standard input closed, held as before main or not: 0 when the pipe it
// then makes leaves standard input alone and a read of standard input fails, 1 when the pipe
// became standard input.
int standardInputAfterAPipe(bool held) {
  const pid_t child = fork();
  if (child == 0) {
    close(STDIN_FILENO);
    if (held) standin::holdMissingStandardStreams();
    int ends[2];
    if (pipe(ends) != 0) _exit(2);
    char byte = 0;
    _exit(ends[0] != STDIN_FILENO && read(STDIN_FILENO, &byte, 1) == -1 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(StandardHandles, AMissingStandardInputStaysMissingWhateverIsOpenedLater) {
  EXPECT_EQ(standardInputAfterAPipe(true), 0);
  // What Linux does unheld, and the host would read: the pipe's end as its standard input.
  EXPECT_EQ(standardInputAfterAPipe(false), 1);
}

}  // namespace
