#pragma once
// base64 (RFC 4648 alphabet, "=" ends the data). Bytes outside the alphabet,
// such as line breaks, are skipped while decoding. Results come from malloc;
// the caller frees them with free(). The tables are constant: any thread.

namespace e2d {

// Allocates and decodes. Answers the decoded length and points `out` at the
// bytes; on a malformed ending (a single character before "=") or when the
// buffer cannot be allocated, answers 0 with `out` null and logs one line.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

// The decoder proper: writes into `out`, which must hold inLength * 3 / 4 + 1
// bytes, sets `outLength` to the bytes written and answers the number of
// errors (0 or 1). Characters after the first "=" are not read; characters
// of an incomplete group at the end without "=" are dropped.
int _base64Decode(const unsigned char* in, unsigned int inLength, unsigned char* out,
                  unsigned int* outLength);

// Encodes with "=" padding into a NUL-terminated text from malloc. Answers
// the text length, or 0 with `out` null when the buffer cannot be allocated.
int base64Encode(const unsigned char* in, unsigned int inLength, char** out);

} // namespace e2d
