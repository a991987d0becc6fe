/*
 * Locates UDisks2: a non-empty VMK_UDISKS_BUS opens a named connection to that address instead of
 * the system bus, and device names become escaped object paths.
 */
#include "platform/qt/Udisks.h"

#include <cctype>
#include <cstdlib>

namespace platform {

QDBusConnection udisksBus(const QString& connectionName) {
  if (const char* address = std::getenv("VMK_UDISKS_BUS"); address && *address)
    return QDBusConnection::connectToBus(QString::fromUtf8(address), connectionName);
  return QDBusConnection::systemBus();
}

QString blockObjectPath(const std::string& device) {
  // With no '/' in device, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole
  // string.
  const std::string name = device.substr(device.rfind('/') + 1);
  QString escaped;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '_') escaped += QChar(c);
    else escaped += QString("_%1").arg(c, 2, 16, QChar('0'));
  }
  return "/org/freedesktop/UDisks2/block_devices/" + escaped;
}

}  // namespace platform
