/*
 * Reads a token, an app name and a process identity from the environment, writes them as a member
 * of the hello JSON, and keeps them out of child environments. `take` validates the variables and
 * copies them into a WslProof, which hello_field_size and write_hello_field then measure and turn
 * into text. The token is zeroed whenever a proof is destroyed or moved from. Separately,
 * clean_child drops the variables from an environment list and uses child_wslenv to drop their
 * names from WSLENV.
 */
#include "local-channel/wsl.h"

#include <string.h>

#include <cstdlib>
#include <string_view>

#include "codec/utf8.h"
#include "local-channel/decimal.h"

extern char** environ;

namespace local_channel::wsl {

namespace {

constexpr const char* token_var = "QUORVANDEL_WSL_TOKEN";
constexpr const char* app_var = "QUORVANDEL_WSL_APP";
constexpr const char* process_var = "QUORVANDEL_WSL_PROCESS";

bool proof_name(std::string_view name) { return name == token_var || name == app_var || name == process_var; }

bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::optional<std::string_view> utf8_var(const WslProof::Lookup& lookup, const char* name) {
  const char* value = lookup ? lookup(name) : std::getenv(name);
  if (!value) return std::nullopt;
  std::string_view text(value);
  if (!codec::utf8::valid(text)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<WslProof> WslProof::take(bool hook, const Lookup& lookup) {
  auto token = utf8_var(lookup, token_var);
  // Exactly token_size ASCII letters and digits get through, so the token fits proof.token_ and
  // needs no JSON escaping later.
  if (!token || token->size() != token_size) return std::nullopt;
  for (char c : *token)
    if (!ascii_alnum(c)) return std::nullopt;
  WslProof proof;  // wipes the copied token on every early return
  token->copy(proof.token_.data(), token_size);
  if (hook) {
    proof.app_ = App::vivira_code;
  } else {
    auto app = utf8_var(lookup, app_var);
    if (!app) return std::nullopt;
    if (*app == "codex") proof.app_ = App::codex;
    else if (*app == "vivira-code") proof.app_ = App::vivira_code;
    else return std::nullopt;
  }
  // Expects `pid:started`: `1234:567890` splits at the first colon into 1234 and 567890. The upper
  // bound on the pid keeps the cast to 32 bits lossless.
  auto process = utf8_var(lookup, process_var);
  if (!process) return std::nullopt;
  auto colon = process->find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto pid = decimal(process->substr(0, colon), 7);
  if (!pid || *pid < 1 || *pid > 4'194'304) return std::nullopt;
  auto started = decimal(process->substr(colon + 1), 20);
  if (!started) return std::nullopt;
  proof.pid_ = static_cast<std::uint32_t>(*pid);
  proof.started_ = *started;
  return proof;
}

// Lets a buffer be reserved in full before the token is appended, so that it need not reallocate
// and leave a copy behind. 5 and 11 are the lengths of `codex` and `vivira-code`; a change to the
// text in write_hello_field has to be made here too.
std::size_t WslProof::hello_field_size() const {
  // ,"wsl":{"token":"<43>","app":"<app>","process":{"pid":<pid>,"started":"<started>"}}
  return std::string_view(R"(,"wsl":{"token":"","app":"","process":{"pid":,"started":""}})").size() + token_size +
         (app_ == App::codex ? 5 : 11) + std::to_string(pid_).size() + std::to_string(started_).size();
}

void WslProof::write_hello_field(std::string& buffer) const {
  buffer += R"(,"wsl":{"token":")";
  buffer.append(token_.data(), token_size);
  buffer += R"(","app":")";
  buffer += app_ == App::codex ? "codex" : "vivira-code";
  buffer += R"(","process":{"pid":)";
  buffer += std::to_string(pid_);
  buffer += R"(,"started":")";
  buffer += std::to_string(started_);
  buffer += R"("}})";
}

// The cast picks the copy constructor; without it the move constructor would delegate to itself.
// Moving the token's characters merely copies them, so the source is wiped afterwards.
WslProof::WslProof(WslProof&& other) noexcept : WslProof(static_cast<const WslProof&>(other)) { other.wipe(); }

WslProof& WslProof::operator=(WslProof&& other) noexcept {
  if (this != &other) {
    *this = static_cast<const WslProof&>(other);
    other.wipe();
  }
  return *this;
}

WslProof::~WslProof() { wipe(); }

void WslProof::wipe() { ::explicit_bzero(token_.data(), token_.size()); }

std::optional<std::string> child_wslenv() { return child_wslenv(std::getenv("WSLENV")); }

std::optional<std::string> child_wslenv(const char* wslenv) {
  if (!wslenv || !codec::utf8::valid(wslenv)) return std::nullopt;
  std::string_view rest(wslenv);
  std::string kept;
  bool first = true;
  for (;;) {
    auto colon = rest.find(':');
    auto entry = rest.substr(0, colon);
    // Names are compared without their flags, but entries are kept with them:
    // `PATH/l:QUORVANDEL_WSL_APP/u:HOME` becomes `PATH/l:HOME`.
    auto name = entry.substr(0, entry.find('/'));
    if (!name.empty() && !proof_name(name)) {
      if (!first) kept += ':';
      kept += entry;
      first = false;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return kept;
}

void clean_child(std::vector<std::string>& environment) { clean_child(environment, std::getenv("WSLENV")); }

void clean_child(std::vector<std::string>& environment, const char* wslenv) {
  auto trimmed = child_wslenv(wslenv);
  std::vector<std::string> kept;
  kept.reserve(environment.size() + 1);
  for (auto& entry : environment) {
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    // Overwritten before being dropped, since merely freeing the string could leave the token in
    // memory.
    if (proof_name(name)) {
      ::explicit_bzero(entry.data(), entry.size());
      continue;
    }
    // Existing WSLENV entries give way to the one rebuilt below, or to none if no name was kept.
    // When child_wslenv gave no result, they stay as they are.
    if (name == "WSLENV" && trimmed) continue;
    kept.push_back(std::move(entry));
  }
  if (trimmed && !trimmed->empty()) kept.push_back("WSLENV=" + *trimmed);
  environment = std::move(kept);
}

std::vector<std::string> child_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
  clean_child(environment);
  return environment;
}

}  // namespace local_channel::wsl
