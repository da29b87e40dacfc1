// Writes our dBase template of the settlement file ("CHAOBIAO.bak"): the
// header and field descriptors the settlement export copies.
//   tarn-balancetemplate PATH
#include "exchange/dbasefile.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: tarn-balancetemplate PATH\n");
        return 2;
    }
    QSaveFile f(args[1]);
    const QByteArray bytes = exchange::dbase::balanceTemplate();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        std::fprintf(stderr, "tarn-balancetemplate: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
