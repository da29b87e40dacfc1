/*
 * Writes Base64 in CR LF broken lines and reads it back, and splits a relay's JSON answer into
 * members whose values stay as raw text. rawMembers first has the JSON library validate the whole
 * object, then walks it with the skip helpers, which depend on that validation rather than
 * checking syntax themselves.
 */
#include "services/relayjson.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace services {

QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray plain = bytes.toBase64();
    QByteArray out;
    // Two extra bytes per full line: 200 characters reserve 204 and get breaks at 76 and 152; an
    // exact multiple of 76 reserves one pair too many.
    out.reserve(plain.size() + plain.size() / 76 * 2);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        if (i > 0) out += "\r\n";
        out += plain.mid(i, 76);
    }
    return out;
}

QByteArray fromBase64Lines(const QByteArray& text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') compact += c;
    return QByteArray::fromBase64(compact);
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void skipBlanks(const QByteArray& t, qsizetype& i)
{
    while (i < t.size() && isBlank(t[i]))
        ++i;
}

// Moves past one string starting at its opening quote (the text is known to
// be valid JSON, so only the escapes need care).
void skipString(const QByteArray& t, qsizetype& i)
{
    ++i;
    while (i < t.size() && t[i] != '"')
        i += t[i] == '\\' ? 2 : 1;
    ++i;
}

// Moves past one value of any kind.
void skipValue(const QByteArray& t, qsizetype& i)
{
    if (i >= t.size()) return;
    if (t[i] == '"') {
        skipString(t, i);
        return;
    }
    if (t[i] == '{' || t[i] == '[') {
        int depth = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (c == '"') {
                skipString(t, i);
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') --depth;
            ++i;
            // Strings are skipped whole above, so brackets inside them never change depth; the
            // loop stops just past the closing bracket of the opening one.
            if (depth == 0) return;
        }
        return;
    }
    // Numbers, true, false and null run until a blank, comma or closing bracket.
    while (i < t.size() && !isBlank(t[i]) && t[i] != ',' && t[i] != '}' && t[i] != ']')
        ++i;
}

} // namespace

std::optional<QHash<QString, QByteArray>> rawMembers(const QByteArray& answer)
{
    const QByteArray t = answer.trimmed();
    if (t.isEmpty() || t[0] != '{' || !nlohmann::json::accept(t.toStdString())) return std::nullopt;
    QHash<QString, QByteArray> members;
    qsizetype i = 1;
    for (;;) {
        skipBlanks(t, i);
        if (i >= t.size() || t[i] == '}') break;
        const qsizetype nameStart = i;
        skipString(t, i);
        // The name's escapes are decoded by the JSON library.
        const auto name = nlohmann::json::parse(t.mid(nameStart, i - nameStart).toStdString(), nullptr, false);
        skipBlanks(t, i);
        // Validation guarantees a colon here after the blanks.
        ++i; // ':'
        skipBlanks(t, i);
        const qsizetype valueStart = i;
        skipValue(t, i);
        if (name.is_string())
            members.insert(QString::fromStdString(name.get<std::string>()), t.mid(valueStart, i - valueStart));
        skipBlanks(t, i);
        if (i < t.size() && t[i] == ',') ++i;
    }
    return members;
}

QString loggableAnswer(const QByteArray& answer, int maxBytes)
{
    QString text = QString::fromUtf8(answer.left(maxBytes));
    text.replace(u"\r"_s, u"\\r"_s).replace(u"\n"_s, u"\\n"_s);
    // The cut is in bytes; a multibyte character split at the end decodes as a replacement
    // character.
    if (answer.size() > maxBytes) text += u" …(%1 bytes)"_s.arg(answer.size());
    return text;
}

} // namespace services
