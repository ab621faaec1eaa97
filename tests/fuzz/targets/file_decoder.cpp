// The file-data hook of the game: an enciphered resource (signature, then
// XXTEA) and/or a zip archive whose first entry replaces the bytes. With the
// first byte odd, the rest of the input is enciphered with the resource key
// first, so the fuzzer also steers what the decipher step hands on.
#include "engine/platform/FileUtils.h"
#include "game/Application/FileCipherSettings.h"
#include "game/Application/FileDecoder.h"
#include "game/Application/XXTEA.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool encipher = data[0] & 1;
    ++data;
    --size;
    unsigned char* buffer = nullptr;
    size_t length = 0;
    if (encipher) {
        const std::string& key = geFileCipher::getResourceKey();
        const std::string& signature = geFileCipher::getResourceSignature();
        size_t cipherLength = 0;
        unsigned char* cipher = xxteaEncrypt(data, size, reinterpret_cast<const unsigned char*>(key.data()),
                                             key.size(), &cipherLength);
        if (!cipher) {
            return 0;
        }
        length = signature.size() + cipherLength;
        buffer = static_cast<unsigned char*>(std::malloc(length));
        std::memcpy(buffer, signature.data(), signature.size());
        std::memcpy(buffer + signature.size(), cipher, cipherLength);
        std::free(cipher);
    } else {
        // The hook is handed at least one byte, in a buffer of its own.
        if (size == 0) {
            return 0;
        }
        length = size;
        buffer = static_cast<unsigned char*>(std::malloc(length));
        std::memcpy(buffer, data, length);
    }
    ssize_t outSize = static_cast<ssize_t>(length);
    unsigned char* out =
        decodeFileData(buffer, static_cast<ssize_t>(length), &outSize, "fuzzed.dat", e2d::FileUtils::kMaxFileBytes);
    if (out) {
        volatile unsigned sum = 0;
        for (ssize_t i = 0; i < outSize; ++i) {
            sum = sum + out[i];
        }
    }
    std::free(out);
    return 0;
}
