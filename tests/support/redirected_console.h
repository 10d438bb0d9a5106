// A console on redirected output into a pipe, for the tests of what a file
// or a pipe receives.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/console.h"
#include "console/redirected_output.h"

namespace rotela::test {

// Redirected output into a pipe, read back as the bytes a file would get.
class RedirectedConsole : public testing::Test {
 protected:
  ~RedirectedConsole() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  std::string bytes() {
    std::string all;
    char buffer[4096];
    // Everything was written at once, so it is all in the pipe already.
    close(fds_[1]);
    fds_[1] = -1;
    for (ssize_t got; (got = read(fds_[0], buffer, sizeof buffer)) > 0;) all.append(buffer, got);
    return all;
  }
  struct Pipe {
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    int fds[2] = {-1, -1};
  } pipe_;
  int* fds_ = pipe_.fds;
  console::RedirectedOutput output_{fds_[1]};
  console::Console console_{output_};
};

}  // namespace rotela::test
