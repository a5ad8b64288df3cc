// Why a file operation failed, in Chinese: the system's error texts follow the user's
// locale (English under C or en_US), and every message Tavrin shows is Chinese.
#pragma once

#include <QString>

class QFileDevice;

namespace SystemError {

// Our own Chinese text for the common causes (no such file, permission denied, is a
// directory, no space, read-only file system, quota, name too long, too many links,
// not a directory, I/O error); the system's own text for any other error number.
QString describe(int errorNumber);

// Why `file`'s last operation failed. `errorNumber` is errno as captured right after
// the failing call; it is used only when it is what Qt reported (Qt's error text for
// it matches the device's), otherwise the device's own text is given.
QString describe(const QFileDevice &file, int errorNumber);

} // namespace SystemError
