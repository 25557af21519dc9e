// The WSL variables: three values cut from the input at NUL bytes; a proof is
// taken only when all three pass their rules, and its hello field makes a JSON
// object of exactly the announced size with the token as given.
#include <nlohmann/json.hpp>

#include "codec/strict_json.h"
#include "fuzz/check.h"
#include "local-channel/wsl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool hook = data[0] & 1;
  auto [token, rest] = fuzz::split(fuzz::bytes(data + 1, size - 1));
  auto [app, process] = fuzz::split(rest);
  const std::string values[] = {std::string(token), std::string(app), std::string(process)};
  auto lookup = [&](const char* name) -> const char* {
    const std::string_view n(name);
    if (n == "QUORVANDEL_WSL_TOKEN") return values[0].c_str();
    if (n == "QUORVANDEL_WSL_APP") return values[1].c_str();
    if (n == "QUORVANDEL_WSL_PROCESS") return values[2].c_str();
    return nullptr;
  };
  const auto proof = local_channel::wsl::WslProof::take(hook, lookup);
  if (!proof) return 0;
  FUZZ_CHECK(token.size() == local_channel::wsl::WslProof::token_size);
  std::string hello = R"({"type":"hello")";
  proof->write_hello_field(hello);
  FUZZ_CHECK(hello.size() == 15 + proof->hello_field_size());
  hello += '}';
  const auto parsed = codec::strict_json::parse(hello);
  const auto* value = codec::strict_json::value(parsed);
  FUZZ_CHECK(value && (*value)["wsl"]["token"] == std::string(token));
  return 0;
}
