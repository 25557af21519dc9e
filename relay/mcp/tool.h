// The tool role: the MCP server an AI app starts with no arguments (or a
// newer program file with "--resume" and a handover).
#pragma once

#include <optional>

#include <asio/io_context.hpp>

#include "local-channel/wsl.h"
#include "relay/restart/handover.h"

namespace mcp {

// Runs the MCP server on `runtime` until it ends; the exit status.
int tool(asio::io_context& runtime, std::optional<restart::Handover> handover,
         std::optional<local_channel::wsl::WslProof> proof);

}  // namespace mcp
