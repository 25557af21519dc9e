// SHA-256 (CryptoKit's SHA256), over libcrypto.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::string_view bytes);

// Incremental form, for digests fed row by row.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, std::size_t size);
  Digest finish();

 private:
  void* context_;
};

}  // namespace platform
