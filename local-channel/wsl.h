// The WSL proof: a token, the AI app's name and a process identity that the
// party starting the relay hands it in three environment variables. The tool
// and hook roles carry it in their hello; every child the relay starts gets an
// environment without it (clean_child).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace local_channel::wsl {

enum class App { codex, vivira_code };

class WslProof {
 public:
  static constexpr std::size_t token_size = 43;
  // Reads one environment variable; nullptr when it is unset.
  using Lookup = std::function<const char*(const char*)>;

  // The proof of QUORVANDEL_WSL_TOKEN, QUORVANDEL_WSL_APP (not read for the
  // hook role, which is always vivira-code) and QUORVANDEL_WSL_PROCESS
  // ("pid:started"); nothing when any of them is missing or fails its rule.
  // Never changes the environment.
  static std::optional<WslProof> take(bool hook, const Lookup& lookup = nullptr);

  // Appends ,"wsl":{"token":..,"app":..,"process":{"pid":N,"started":"N"}} to a
  // JSON object written without its closing "}".
  void write_hello_field(std::string& buffer) const;
  // The number of bytes write_hello_field appends.
  std::size_t hello_field_size() const;

  App app() const { return app_; }
  std::uint32_t pid() const { return pid_; }
  std::uint64_t started() const { return started_; }

  WslProof(const WslProof&) = default;
  WslProof& operator=(const WslProof&) = default;
  WslProof(WslProof&& other) noexcept;
  WslProof& operator=(WslProof&& other) noexcept;
  ~WslProof();  // the token is overwritten with zeros

 private:
  WslProof() = default;
  void wipe();
  std::array<char, token_size> token_{};
  App app_ = App::vivira_code;
  std::uint32_t pid_ = 0;
  std::uint64_t started_ = 0;
};

// The WSLENV a child should get: this process's entries without empty names
// and the three proof names; nothing when this process has no WSLENV or one
// that is not valid UTF-8. `wslenv` stands in for the variable in tests.
std::optional<std::string> child_wslenv();
std::optional<std::string> child_wslenv(const char* wslenv);

// Cleans a child's environment ("NAME=value" entries) before it starts:
// removes the three proof variables and trims WSLENV as child_wslenv says
// (removed when nothing is left, untouched when this process has none).
void clean_child(std::vector<std::string>& environment);
void clean_child(std::vector<std::string>& environment, const char* wslenv);

// This process's environment, cleaned: what every child of the relay gets.
std::vector<std::string> child_environment();

}  // namespace local_channel::wsl
