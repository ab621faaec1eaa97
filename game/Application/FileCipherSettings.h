#pragma once
// The secrets of the game's enciphered files: the 4-byte signature in front of
// an enciphered resource, the XXTEA key of resources and the XXTEA key of save
// data. Each starts at the game's built-in value; a launcher may replace them
// (from its own settings) before the application launches, and every
// enciphered file must be made with the values in force. Values are never
// logged.
// Set on the main thread before launch; read by the file-data hook on any
// thread that reads files.

#include <string>

namespace geFileCipher {

constexpr size_t kSignatureLength = 4;
constexpr size_t kKeyLength = 16;

// Exactly 4 bytes; anything else is refused (false, with a log line that
// does not show the value).
bool setResourceSignature(const std::string& signature);
const std::string& getResourceSignature();

// Keys shorter than 16 bytes are zero-filled by the cipher; bytes beyond 16
// are not used.
void setResourceKey(const std::string& key);
const std::string& getResourceKey();
void setSaveKey(const std::string& key);
const std::string& getSaveKey();

// Back to the built-in values.
void resetToDefaults();

} // namespace geFileCipher
