#pragma once

#include <QString>

namespace orbelin {

// The folder of the program file, with its trailing "/": the language files and the manual
// lie there, built or installed. Needs a QCoreApplication.
QString programFolder();

} // namespace orbelin
