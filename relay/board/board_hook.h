// `board hook prompt|tool|session-end`: the Board's hook for Codex sessions.
// It never reports a failure; its outcome is not shown to anyone.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace board_hook {

struct Event {
  enum class Word { prompt, tool, session_end };
  Word word;
  std::string_view host_name;           // "UserPromptSubmit", "PostToolUse", "SessionEnd"
  std::chrono::milliseconds allowed;  // the whole hook, standard input included

  static std::optional<Event> of(std::string_view word);
  // The hint for the host when the answer's "pending" is exactly true.
  std::optional<nlohmann::json> output(const nlohmann::json& answer) const;
};

inline constexpr std::string_view hint =
    "Your Quorvandel board inbox has unread activity. Run quorvandel board read. If the CLI is outside PATH, "
    "run ../../runtime/quorvandel board read from the plugin\u2019s quorvandel-board skill directory. In Windows "
    "PowerShell, use ../../runtime/quorvandel.ps1 board read.";
static_assert(hint.size() == 265);

// The session thread from the hook input, checked against CODEX_THREAD_ID when set.
std::optional<std::string> thread(const Event& event, std::string_view input,
                                  std::optional<std::string_view> codex_thread);

// The whole hook, without its time limit.
asio::awaitable<void> process(Event event);

}  // namespace board_hook
