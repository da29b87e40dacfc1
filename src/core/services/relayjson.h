#pragma once
// The JSON the relays speak, read and written to the byte: members keep the
// order they were written in, answers are read member by member as the exact
// text the relay sent (a string keeps its quotes, so the number 0 and the
// string "0" stay apart), and Base64 is broken into lines of 76 characters
// as the SMS relay decodes it.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace services {

// Standard Base64 of `bytes` with CR LF after every 76 output characters
// (between lines; none after the last).
QByteArray base64Lines(const QByteArray& bytes);
// The inverse: line breaks and blanks are dropped before decoding.
QByteArray fromBase64Lines(const QByteArray& text);

// The members of a JSON object by name, each as the raw text of its value
// (white space around it dropped). No value when `text`, once trimmed, is not
// one valid JSON object. A name given twice keeps its last value.
std::optional<QHash<QString, QByteArray>> rawMembers(const QByteArray& text);

// An answer as it may stand in the one-line log: line breaks written as \r
// and \n, cut at `maxBytes` bytes with a note of the full size.
QString loggableAnswer(const QByteArray& answer, int maxBytes = 4096);

} // namespace services
