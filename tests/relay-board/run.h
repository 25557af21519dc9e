// Running the relay's board and hook roles for the process tests.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/testkit/process.h"

namespace relay_board_test {

using namespace std::chrono_literals;

struct Ran {
  std::string out, err;
  std::optional<int> status;
};

struct Launch {
  std::string home{};                   // HOME; the desktop stand-in listens under it
  std::optional<std::string> thread{};  // CODEX_THREAD_ID, unset when nothing
  std::optional<std::string> input{};   // standard input, then closed; nothing: left open
  std::vector<std::pair<std::string, std::optional<std::string>>> env{};
  testkit::Duration limit = 10s;
};

inline Ran relay(std::vector<std::string> args, Launch setup) {
  testkit::Options options;
  options.home = setup.home;
  options.env = setup.env;
  options.env.emplace_back("CODEX_THREAD_ID", setup.thread);
  testkit::Process p("quorvandel-relay", std::move(args), options);
  if (setup.input) {
    p.write(*setup.input);
    p.close_stdin();
  }
  Ran ran;
  ran.out = p.read_all(setup.limit);
  ran.err = p.read_stderr(setup.limit);
  ran.status = p.wait(setup.limit);
  return ran;
}

inline std::vector<std::string> with(std::string first, std::vector<std::string> rest) {
  rest.insert(rest.begin(), std::move(first));
  return rest;
}

}  // namespace relay_board_test
