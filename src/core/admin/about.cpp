// The build's version, which only this file is compiled with (see
// src/core/CMakeLists.txt), so a new version rebuilds one file.
#include "admin/params.h"

#ifndef TARN_VERSION
#define TARN_VERSION 0.0.0.0
#endif
#define TARN_STRINGIFY2(x) #x
#define TARN_STRINGIFY(x) TARN_STRINGIFY2(x)

namespace admin {

QString aboutVersionText()
{
    return QStringLiteral("Remote Meter reading ") + fourPartVersion(QStringLiteral(TARN_STRINGIFY(TARN_VERSION)));
}

} // namespace admin
