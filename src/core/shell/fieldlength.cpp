/*
 * Lengths are counted in code points and checked field by field, so the first field over its
 * column stops the check and is named in the message.
 */
#include "shell/fieldlength.h"

#include "shell/notifier.h"
#include "shell/strings.h"

namespace shell {

qsizetype dbChars(QStringView text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character to the database.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

QString fieldTooLong(std::initializer_list<FieldText> fields)
{
    for (const FieldText& f : fields) {
        const qsizetype n = dbChars(f.text);
        if (n > f.maxChars) return Str::text(Str::FieldTooLong).arg(f.label).arg(f.maxChars).arg(n);
    }
    return {};
}

bool checkFieldLengths(Notifier& n, std::initializer_list<FieldText> fields)
{
    const QString why = fieldTooLong(fields);
    if (why.isEmpty()) return true;
    n.showmsg(why);
    return false;
}

} // namespace shell
