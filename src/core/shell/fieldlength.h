#pragma once
// Text longer than its column is refused before it reaches the database,
// with a message that names the field: strict mode would refuse the whole
// statement with no word of which field, and a cut would lose the end of
// what the operator typed or pasted. Lengths count characters as the
// database does (code points), not UTF-16 units.
#include <QString>
#include <QStringView>
#include <initializer_list>

class Notifier;

namespace shell {

struct FieldText
{
    QString label; // the field's caption, as the window shows it ("联系人")
    QString text;  // what will be written
    int maxChars;  // the column's length
};

qsizetype dbChars(QStringView text);
// "“联系人”太长：最多 64 个字符，现在有 70 个字符！" for the first field that
// does not fit; empty when every one does.
QString fieldTooLong(std::initializer_list<FieldText> fields);
// The same check, telling the operator: false (after the message) when a field is too long.
bool checkFieldLengths(Notifier& n, std::initializer_list<FieldText> fields);

} // namespace shell
