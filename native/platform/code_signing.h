// Security's code-signing checks of another running process: its code object by
// process id, a code requirement from its text, and the validity check of the one
// against the other. Every call answers an OSStatus.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using OSStatus = std::int32_t;

// OSStatus values used here.
namespace sec_status {
inline constexpr OSStatus success = 0;
inline constexpr OSStatus csUnsigned = -67062;         // errSecCSUnsigned
inline constexpr OSStatus csSignatureFailed = -67061;  // errSecCSSignatureFailed
inline constexpr OSStatus csReqFailed = -67050;        // errSecCSReqFailed
inline constexpr OSStatus csReqInvalid = -67052;       // errSecCSReqInvalid
inline constexpr OSStatus csNoSuchCode = -67065;       // errSecCSNoSuchCode
}  // namespace sec_status

// A SecCodeRef: the code of one running process.
struct Code {
  pid_t pid = 0;
};

// A SecRequirementRef, made only by CodeSigning::createRequirement.
class Requirement {
 public:
  virtual ~Requirement() = default;
};

class CodeSigning {
 public:
  virtual ~CodeSigning() = default;
  // SecCodeCopyGuestWithAttributes with the process id attribute, default flags.
  virtual OSStatus copyGuestWithPid(pid_t pid, Code& code) = 0;
  // SecRequirementCreateWithString, default flags.
  virtual OSStatus createRequirement(const std::string& text, std::shared_ptr<const Requirement>& requirement) = 0;
  // SecCodeCheckValidity, default flags.
  virtual OSStatus checkValidity(const Code& code, const Requirement& requirement) = 0;
};

}  // namespace platform
