/*
 * Parses requirement text into clauses and tests them against the signature facts held for a pid.
 * createRequirement does the parsing once and hands out the clauses as an opaque Requirement;
 * checkValidity takes that object back, makes sure the app still runs and its signature is intact,
 * and then needs every clause to hold. Text outside the known forms is refused as a whole, never
 * partly applied.
 */
#include "native/platform/sim/code_signing.h"

#include <algorithm>
#include <sstream>

namespace platform::sim {

namespace {

constexpr const char* kDeveloperIdCA = "1.2.840.113635.100.6.2.6";
constexpr const char* kDeveloperIdApplication = "1.2.840.113635.100.6.1.13";

// One clause of a requirement; every clause must hold.
struct Clause {
  enum class Kind { appleGenericAnchor, identifier, intermediateField, leafField, leafOrganizationalUnit } kind;
  std::string text;
};

class SimRequirement final : public Requirement {
 public:
  explicit SimRequirement(std::vector<Clause> clauses) : clauses(std::move(clauses)) {}
  std::vector<Clause> clauses;
};

// Strips the quotes from a token. An empty pair gives an empty string, while a lone quote, an
// inner quote or a backslash gives nothing, so there are no escapes.
std::optional<std::string> quoted(const std::string& token) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return std::nullopt;
  std::string inner = token.substr(1, token.size() - 2);
  if (inner.find_first_of("\"\\") != std::string::npos) return std::nullopt;
  return inner;
}

// "1[field.OID]" or "leaf[field.OID]": the OID; nothing for another form.
std::optional<std::string> field(const std::string& token, const std::string& certificate) {
  std::string head = certificate + "[field.";
  if (token.size() <= head.size() + 1 || token.compare(0, head.size(), head) != 0 || token.back() != ']') return std::nullopt;
  // With "leaf[field.1.2]" the head is 11 of the 15 characters, and leaving out the closing
  // bracket gives 15 - 11 - 1 = 3, so "1.2".
  std::string oid = token.substr(head.size(), token.size() - head.size() - 1);
  if (oid.empty() || oid.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  return oid;
}

std::optional<std::vector<Clause>> parse(const std::string& text) {
  // Comments first: "/* exists */" adds nothing.
  std::string plain;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "/*") == 0) {
      std::size_t end = text.find("*/", i + 2);
      // A comment that is never closed makes the whole text invalid.
      if (end == std::string::npos) return std::nullopt;
      // The space keeps the words on either side of a comment apart.
      plain += ' ';
      i = end + 2;
    } else {
      plain += text[i++];
    }
  }
  // Words split at white space, quoted or not, so an identifier with a space in it matches no form
  // below.
  std::istringstream words(plain);
  // One group of words per clause, starting with an empty one. A text such as: anchor apple
  // generic and identifier "a" gives groups of three and two words. Empty text, or an "and" at
  // either end or doubled, leaves an empty group, which is refused below.
  std::vector<std::vector<std::string>> groups(1);
  for (std::string word; words >> word;) {
    if (word == "and") groups.emplace_back();
    else groups.back().push_back(word);
  }
  std::vector<Clause> clauses;
  for (const auto& g : groups) {
    if (g == std::vector<std::string>{"anchor", "apple", "generic"}) {
      clauses.push_back({Clause::Kind::appleGenericAnchor, ""});
    } else if (g.size() == 2 && g[0] == "identifier" && quoted(g[1])) {
      clauses.push_back({Clause::Kind::identifier, *quoted(g[1])});
    } else if (g.size() == 2 && g[0] == "certificate" && field(g[1], "1")) {
      clauses.push_back({Clause::Kind::intermediateField, *field(g[1], "1")});
    } else if (g.size() == 2 && g[0] == "certificate" && field(g[1], "leaf")) {
      clauses.push_back({Clause::Kind::leafField, *field(g[1], "leaf")});
    } else if (g.size() == 4 && g[0] == "certificate" && g[1] == "leaf[subject.OU]" && g[2] == "=" && quoted(g[3])) {
      clauses.push_back({Clause::Kind::leafOrganizationalUnit, *quoted(g[3])});
    } else {
      // One unknown clause rejects everything. Skipping it would make the requirement weaker than
      // its text.
      return std::nullopt;
    }
  }
  return clauses;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool holds(const Clause& clause, const SignatureFacts& facts) {
  switch (clause.kind) {
    case Clause::Kind::appleGenericAnchor: return facts.appleGenericAnchor;
    case Clause::Kind::identifier: return facts.identifier == clause.text;
    case Clause::Kind::intermediateField: return contains(facts.intermediateFields, clause.text);
    case Clause::Kind::leafField: return contains(facts.leafFields, clause.text);
    // A signature without a unit equals no text, not even an empty one.
    case Clause::Kind::leafOrganizationalUnit: return facts.leafOrganizationalUnit == clause.text;
  }
  return false;
}

}  // namespace

SignatureFacts developerId(const std::string& identifier, const std::string& team) {
  // intact and appleGenericAnchor keep their default of true, so a test that wants a broken
  // signature must clear them itself.
  SignatureFacts facts;
  facts.identifier = identifier;
  facts.intermediateFields = {kDeveloperIdCA};
  facts.leafFields = {kDeveloperIdApplication};
  facts.leafOrganizationalUnit = team;
  return facts;
}

// The workspace is held by reference and must outlive this object; the facts are its own.
CodeSigning::CodeSigning(Workspace& workspace, std::map<pid_t, SignatureFacts> facts)
    : workspace_(workspace), facts_(std::move(facts)) {}

// Fills in the code only on success. It holds just the pid, so checkValidity has to look the app
// up again, as it may have ended in between.
OSStatus CodeSigning::copyGuestWithPid(pid_t pid, Code& code) {
  auto app = workspace_.runningApplication(pid);
  if (!app || app->isTerminated()) return sec_status::csNoSuchCode;
  code.pid = pid;
  return sec_status::success;
}

OSStatus CodeSigning::createRequirement(const std::string& text, std::shared_ptr<const Requirement>& requirement) {
  auto clauses = parse(text);
  if (!clauses || clauses->empty()) return sec_status::csReqInvalid;
  requirement = std::make_shared<SimRequirement>(std::move(*clauses));
  return sec_status::success;
}

OSStatus CodeSigning::checkValidity(const Code& code, const Requirement& requirement) {
  {
    // Counted before anything can fail, so refused checks count too. The lock covers this counter
    // alone.
    std::lock_guard lock(mutex_);
    ++checks_;
  }
  // Only requirements made by createRequirement carry clauses that can be read here; another kind
  // is invalid.
  auto* parsed = dynamic_cast<const SimRequirement*>(&requirement);
  if (!parsed) return sec_status::csReqInvalid;
  auto app = workspace_.runningApplication(code.pid);
  if (!app || app->isTerminated()) return sec_status::csNoSuchCode;
  // The order sets the answer: no facts means unsigned, then a broken signature is reported, and
  // clauses are tried last. A wrong team on an intact signature gives csReqFailed.
  auto it = facts_.find(code.pid);
  if (it == facts_.end()) return sec_status::csUnsigned;
  if (!it->second.intact) return sec_status::csSignatureFailed;
  for (const auto& clause : parsed->clauses) {
    if (!holds(clause, it->second)) return sec_status::csReqFailed;
  }
  return sec_status::success;
}

std::size_t CodeSigning::checks() const {
  std::lock_guard lock(mutex_);
  return checks_;
}

}  // namespace platform::sim
