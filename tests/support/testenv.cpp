/*
 * Reads the source and build directories from environment variables.
 */
#include "testenv.h"

#include <QtGlobal>

namespace testenv {
QString sourceDir() { return qEnvironmentVariable("TARN_SOURCE_DIR"); }
QString binaryDir() { return qEnvironmentVariable("TARN_BINARY_DIR"); }
}
