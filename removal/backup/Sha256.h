// SHA-256 (FIPS 180-4) of byte buffers, fed in pieces. Plain C++ without
// windows.h, so that it also builds natively for the fuzzers and is the same
// on every family the program runs on (the 9x and NT 4.0 have no SHA-256 of
// their own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CSha256 {
public:
    CSha256();
    void Add(const void* data, std::size_t size);
    void Add(const std::string& bytes) { Add(bytes.data(), bytes.size()); }
    // The digest as 64 lower-case hex digits; the object is then spent
    // (Reset to start again).
    std::string HexDigest();
    void Reset();

private:
    void Block(const unsigned char* block);

    std::uint32_t state_[8];
    unsigned char pending_[64];
    std::size_t pendingSize_ = 0;
    std::uint64_t totalBytes_ = 0;
};

// The digest of one buffer, 64 lower-case hex digits.
std::string Sha256Hex(const void* data, std::size_t size);
inline std::string Sha256Hex(const std::string& bytes)
{
    return Sha256Hex(bytes.data(), bytes.size());
}
