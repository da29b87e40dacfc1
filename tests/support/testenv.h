/*
 * Declares the test run's source and build directory accessors.
 */
#pragma once
#include <QString>

namespace testenv {
QString sourceDir();
QString binaryDir();
}
