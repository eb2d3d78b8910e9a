/*
 * Computes SHA-256, derives keys with PBKDF2 over HMAC-SHA-256, draws random bytes and compares
 * byte strings without stopping at the first difference. Sha256 pads its input and feeds 64-byte
 * blocks to Compress, which updates an eight-word state. Pbkdf2Sha256 runs each block's first
 * round through Sha256. Every later round starts from the two keyed states that KeyedState
 * computes once and goes through DigestAfterBlock, so a round costs two compressions.
 */
#include "platform/xbe/dictionary/password_hash.h"

#include <cstring>
#include <random>

namespace xbe::dictionary {

namespace {

// One constant per round: entry i is added in round i of Compress.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1 to 31, since a shift by 32 is undefined for a 32-bit value.
std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reads the block as 16 big-endian words and expands them to 64. It then runs 64 rounds on copies
// of the state and adds the results back into the state, all modulo 2^32.
void Compress(std::uint32_t state[8], const std::uint8_t* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
           std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a; state[1] += b; state[2] += c; state[3] += d;
  state[4] += e; state[5] += f; state[6] += g; state[7] += h;
}

std::string AsText(const Sha256Digest& d) { return std::string(reinterpret_cast<const char*>(d.data()), d.size()); }

constexpr std::uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The state after one key block XORed with `pad` (HMAC's inner or outer start).
void KeyedState(std::string_view key, std::uint8_t pad, std::uint32_t state[8]) {
  // The key must be at most 64 bytes, which Pbkdf2Sha256 ensures. Bytes past the key keep the pad
  // value, as for a zero-padded key.
  std::uint8_t block[64];
  std::memset(block, pad, sizeof block);
  for (std::size_t i = 0; i < key.size(); ++i) block[i] ^= static_cast<std::uint8_t>(key[i]);
  std::memcpy(state, kInitial, sizeof kInitial);
  Compress(state, block);
}

// Hashes a 32-byte message that follows one block already in `start`: one padded block.
void DigestAfterBlock(const std::uint32_t start[8], const std::uint8_t message[32], std::uint8_t out[32]) {
  // Bytes 62 and 63 receive 0x03 and 0x00, the low end of the big-endian 8-byte length field that
  // fills bytes 56 to 63.
  std::uint8_t block[64] = {};
  std::memcpy(block, message, 32);
  block[32] = 0x80;
  block[62] = 0x03;  // (64 + 32) * 8 = 768 bits
  std::uint32_t state[8];
  std::memcpy(state, start, sizeof state);
  Compress(state, block);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * j));
}

}  // namespace

Sha256Digest Sha256(std::string_view data) {
  std::uint32_t state[8];
  std::memcpy(state, kInitial, sizeof kInitial);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t whole = data.size() / 64 * 64;
  for (std::size_t i = 0; i < whole; i += 64) Compress(state, bytes + i);
  // The tail, the 0x80 mark and the bit length fill one or two last blocks.
  std::uint8_t tail[128] = {};
  const std::size_t rest = data.size() - whole;
  if (rest > 0) std::memcpy(tail, bytes + whole, rest);
  tail[rest] = 0x80;
  // The length fills the last 8 bytes, so the 0x80 must fall before byte 56. A rest of 55 needs
  // one block and a rest of 56 to 63 needs two; empty input gives one block of 0x80 followed by
  // zeros.
  const std::size_t tailLength = rest < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  for (int i = 0; i < 8; ++i) tail[tailLength - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  for (std::size_t i = 0; i < tailLength; i += 64) Compress(state, tail + i);
  Sha256Digest out;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * j));
  return out;
}

std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                         std::size_t length) {
  // Keys longer than a block become their 32-byte hash, which keeps every key within the 64 bytes
  // that KeyedState and the pads below allow.
  const std::string key = password.size() > 64 ? AsText(Sha256(password)) : std::string(password);
  // The keyed starts are computed once: each iteration then costs two compressions.
  std::uint32_t inner[8], outer[8];
  KeyedState(key, 0x36, inner);
  KeyedState(key, 0x5c, outer);
  // The padded keys as text, for each block's first round, whose message of salt and counter has
  // no fixed length.
  std::string innerKey(64, '\x36'), outerKey(64, '\x5c');
  for (std::size_t i = 0; i < key.size(); ++i) {
    innerKey[i] = static_cast<char>(innerKey[i] ^ key[i]);
    outerKey[i] = static_cast<char>(outerKey[i] ^ key[i]);
  }
  std::string out;
  // For a length of 40, blocks 1 and 2 give 64 bytes, which are cut to 40 below; a length of 0
  // returns an empty string.
  for (std::uint32_t block = 1; out.size() < length; ++block) {
    std::string first = innerKey;
    first.append(salt);
    // The block counter, 4 bytes, most significant first.
    for (int i = 3; i >= 0; --i) first.push_back(static_cast<char>(block >> (8 * i)));
    const Sha256Digest firstInner = Sha256(first);
    const Sha256Digest firstU = Sha256(outerKey + AsText(firstInner));
    std::uint8_t u[32], t[32], mid[32];
    std::memcpy(u, firstU.data(), 32);
    std::memcpy(t, u, 32);
    // t gathers the XOR of every round's result; with 0 or 1 iterations it stays the first result.
    for (std::uint32_t i = 1; i < iterations; ++i) {
      DigestAfterBlock(inner, u, mid);
      DigestAfterBlock(outer, mid, u);
      for (int j = 0; j < 32; ++j) t[j] ^= u[j];
    }
    out.append(reinterpret_cast<const char*>(t), 32);
  }
  out.resize(length);
  return out;
}

std::string RandomBytes(std::size_t count) {
  std::random_device device;  // the system's random source
  std::string out(count, '\0');
  for (char& c : out) c = static_cast<char>(device() & 0xFF);
  return out;
}

bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The loop visits every byte whatever the differences and never stops at the first one; only a
  // length mismatch returns at once.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace xbe::dictionary
