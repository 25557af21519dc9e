// sim::CodeSigning: code-signature checks against signature facts that a scene
// declares per process. A running process without facts is unsigned; a pid that runs
// no app has no code. Requirements are read in the small part of the requirement
// language that names an anchor, an identifier, certificate fields and the leaf's
// organisational unit; any other text is an invalid requirement, so checks fail closed.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "native/platform/code_signing.h"
#include "native/platform/workspace.h"

namespace platform::sim {

struct SignatureFacts {
  bool intact = true;               // false: the signature does not match the code
  bool appleGenericAnchor = true;   // the chain ends in Apple's root
  std::string identifier;           // the signing identifier
  std::vector<std::string> intermediateFields;  // certificate 1's extension OIDs
  std::vector<std::string> leafFields;          // the leaf's extension OIDs
  std::optional<std::string> leafOrganizationalUnit;
};

// A Developer ID Application signature of `identifier` by `team`.
SignatureFacts developerId(const std::string& identifier, const std::string& team);

class CodeSigning final : public platform::CodeSigning {
 public:
  CodeSigning(Workspace& workspace, std::map<pid_t, SignatureFacts> facts);

  OSStatus copyGuestWithPid(pid_t pid, Code& code) override;
  OSStatus createRequirement(const std::string& text, std::shared_ptr<const Requirement>& requirement) override;
  OSStatus checkValidity(const Code& code, const Requirement& requirement) override;

  std::size_t checks() const;  // validity checks made so far

 private:
  Workspace& workspace_;
  std::map<pid_t, SignatureFacts> facts_;
  mutable std::mutex mutex_;
  std::size_t checks_ = 0;
};

}  // namespace platform::sim
