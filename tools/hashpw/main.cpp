// Turns operator passwords stored as typed into the client's hashes, for the
// one-off step of database/install. Reads lines "ID<TAB>HEX" (the row id and
// the stored password in hexadecimal, as "select id, hex(password)" prints
// them) from standard input and writes one update statement per row to
// standard output. Passwords travel only through the two pipes: never a file,
// never a command line. A malformed line stops the run with nothing written
// for it and a non-zero exit status.
#include "shell/login.h"

#include <QByteArray>
#include <QTextStream>
#include <cstdio>
#include <sodium.h>

int main()
{
    QTextStream in(stdin);
    QTextStream out(stdout);
    int lineNo = 0;
    QString line;
    while (in.readLineInto(&line)) {
        ++lineNo;
        if (line.isEmpty()) continue;
        const qsizetype tab = line.indexOf(u'\t');
        bool idOk = false;
        const qint64 id = tab > 0 ? line.left(tab).toLongLong(&idOk) : 0;
        const QString hex = tab > 0 ? line.mid(tab + 1) : QString();
        bool hexOk = idOk && id > 0 && !hex.isEmpty() && hex.size() % 2 == 0;
        for (QChar c : hex) hexOk = hexOk && QStringView(u"0123456789ABCDEFabcdef").contains(c);
        if (!hexOk) {
            std::fprintf(stderr, "tarn-hashpw: line %d is not \"id<TAB>hex\"\n", lineNo);
            return 1;
        }
        QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        const QString hash = login::hashPassword(QString::fromUtf8(bytes));
        sodium_memzero(bytes.data(), size_t(bytes.size()));
        sodium_memzero(line.data(), size_t(line.size()) * sizeof(QChar));
        if (hash.isEmpty()) {
            std::fprintf(stderr, "tarn-hashpw: hashing failed\n");
            return 1;
        }
        // The hash holds letters, digits and $,=+/ only: nothing to escape.
        // The condition keeps a row changed meanwhile as it is.
        out << "update tarn.my_users set password = '" << hash << "' where id = " << id
            << " and password not like '$argon2%';\n";
    }
    out.flush();
    return 0;
}
