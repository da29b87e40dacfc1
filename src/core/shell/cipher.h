#pragma once
// The string protection of the settings files. This is obfuscation that the
// installer and this program share (the file format depends on it), not
// encryption: whoever can read the file and the installation settings can
// recover the values, so the files rely on the workstation's file permissions.
// The keys and the mask table are installation settings, passed in by the caller.
#include <QString>
#include <array>

using MaskTable = std::array<quint8, 8>;

// Encrypt: a random seed byte, then one byte per UTF-16 code unit chained
// through the previous byte and the key, all as upper-case hex (2 + 2n digits).
// Only code units 1..254 survive the round trip. An empty `key` is replaced by
// `defaultKey`.
// Decrypt: the inverse. *ok = false (result empty) when the text is empty or
// not hexadecimal, or when both keys are empty.
QString cryptstr(const QString& text, const QString& key, bool encrypt, const QString& defaultKey,
                 bool* ok = nullptr);

// Low byte of each code unit XOR mask[i mod 8], as two upper-case hex digits.
QString maskhex(const QString& text, const MaskTable& mask);
// The inverse: one character per pair of hex digits (an odd last digit is
// ignored). *ok = false (result empty) when a pair is not hexadecimal.
QString unmaskhex(const QString& text, const MaskTable& mask, bool* ok = nullptr);
