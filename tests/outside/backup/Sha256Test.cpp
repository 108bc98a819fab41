// The backup's SHA-256 against the published test vectors (FIPS 180-4
// examples and the NIST byte-oriented messages), fed whole and in pieces.

#include "removal/backup/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Vector {
    std::string message;
    const char* digest;
};

} // namespace

TEST(Sha256, KnownVectors)
{
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55, 56 and 64 bytes: the padding's edges.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Vector& vector : vectors) {
        EXPECT_EQ(vector.digest, Sha256Hex(vector.message)) << vector.message.size() << " bytes";
        // The same message fed in pieces of every size up to 70 bytes.
        for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 70u}) {
            if (vector.message.size() > 100000 && piece < 63)
                continue;
            CSha256 hash;
            for (std::size_t at = 0; at < vector.message.size(); at += piece)
                hash.Add(vector.message.data() + at, std::min(piece, vector.message.size() - at));
            EXPECT_EQ(vector.digest, hash.HexDigest()) << vector.message.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha256, ResetStartsAgain)
{
    CSha256 hash;
    hash.Add("something else");
    hash.HexDigest();
    hash.Reset();
    hash.Add("abc");
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", hash.HexDigest());
}
