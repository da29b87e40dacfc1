/*
 * Holds the value checks and text conversions that readKeys and writeKeys apply while walking a
 * settings table. A check decides whether a file value may replace the field's default.
 */
#include "shell/settingkeys.h"

#include "shell/convert.h"

using namespace Qt::StringLiterals;

namespace settings {

bool passes(Check check, const QString& text)
{
    switch (check) {
    case Check::Any:
        return true;
    case Check::Positive: {
        bool ok = false;
        return text.toInt(&ok) > 0 && ok;
    }
    case Check::Port: {
        bool ok = false;
        const int n = text.toInt(&ok);
        // The prefix tests reject "+80" and "080", which toInt alone would accept.
        return ok && n > 0 && n < 65536 && !text.startsWith(u'+') && !text.startsWith(u'0');
    }
    case Check::KeyText:
        if (text.isEmpty()) return false;
        for (QChar c : text)
            if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
        return true;
    case Check::NotEmpty:
        return !text.isEmpty();
    case Check::Filler:
        // Example: "KKKKKKK" passes, while "KKKKKKJ" or six letters fail.
        return text.size() == 7 && text[0] >= u'A' && text[0] <= u'Z' && text.count(text[0]) == 7;
    }
    return false;
}

bool passes(Check check, int value)
{
    // Integers face only the Positive test; every other check accepts any integer.
    return check != Check::Positive || value > 0;
}

QString invalidWarning(const QString& file, const QString& section, const QString& key)
{
    return u"%1 [%2] %3: 设置无效，已使用默认值"_s.arg(file, section, key);
}

bool readMask(const QString& text, MaskTable* out)
{
    bool ok = false;
    const QByteArray b = hextobytes(text, &ok);
    // Only exactly 16 hex characters making 8 bytes are accepted. On failure the table keeps its
    // earlier contents.
    if (!ok || b.size() != 8 || text.size() != 16) return false;
    for (int i = 0; i < 8; ++i) (*out)[size_t(i)] = quint8(b[i]);
    return true;
}

QString maskText(const MaskTable& mask)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mask.data()), 8).toHex().toUpper());
}

QStringList hostList(const QString& text)
{
    QStringList out;
    // Example: " a, ,b " gives a and b, and the blank entry is dropped.
    for (const QString& p : text.split(u','))
        if (!p.trimmed().isEmpty()) out.append(p.trimmed());
    return out;
}

} // namespace settings
