#pragma once
// Shared by the fuzz targets: a private file to hand each input to the readers
// by name, the way the screens call them.
#include "exchange/sheettypes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <unistd.h>

namespace fuzz {

inline QString scratch(const char* name)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/tarn-fuzz-%1").arg(getpid());
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QString::fromLatin1(name);
}

inline void put(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char*>(data), qint64(size));
}

inline exchange::ColumnTable columns()
{
    using namespace Qt::StringLiterals;
    return {{u"index"_s, u"序号"_s, 1}, {u"watermeter_mac"_s, u"表号"_s, 1}, {u"name"_s, u"用户名"_s, 1},
            {u"addr"_s, u"A"_s, 1}, {u"x"_s, u"A"_s, 1}};
}

} // namespace fuzz
