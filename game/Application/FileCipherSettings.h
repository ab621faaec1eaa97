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

// Reads a settings file of lines "name = value", the names being signature,
// resource_key and save_key; blank lines and lines starting with '#' are
// skipped. A value is taken as written, without the spaces around it, or,
// written "hex:<digits>", as the bytes the hex digits spell (for keys with
// bytes that are not printable). A missing file changes nothing and answers
// true. Any fault (an unreadable file, an unknown name, a repeated name, an
// empty value, bad hex, a signature that is not 4 bytes) changes nothing and
// answers false, with one log line naming the file and the line but not the
// value.
bool loadFromFile(const std::string& path);

} // namespace geFileCipher
