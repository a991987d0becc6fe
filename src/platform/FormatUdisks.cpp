/*
 * Formats a drive's medium as FAT and renames it through the UDisks2 service over D-Bus. Both
 * entry points turn the drive's kernel device name into a UDisks2 block object path, then call its
 * Filesystem or Block interface. Formatting unmounts first, then formats with an optional zero
 * erase, then mounts again. Each entry point reloads the drive table after success so the medium
 * shows up with its new state.
 */
#include "platform/FormatUdisks.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include <cctype>
#include <cstdlib>

namespace platform {
namespace {

const QString kService = "org.freedesktop.UDisks2";
const QString kFilesystem = "org.freedesktop.UDisks2.Filesystem";
// Writing zeros over a whole stick takes long; the bus call waits for it.
constexpr int kFormatTimeoutMs = 60 * 60 * 1000;

QDBusConnection udisksBus() {
  // A non-empty override address opens a private connection to that bus instead of the system bus.
  if (const char* address = std::getenv("VMK_UDISKS_BUS"); address && *address)
    return QDBusConnection::connectToBus(QString::fromUtf8(address), "vmk_udisks_format");
  return QDBusConnection::systemBus();
}

// UDisks2 names block objects after the kernel's device name, with
// characters outside [A-Za-z0-9_] escaped as _XX.
QString blockObjectPath(const std::string& device) {
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is kept;
  // "/dev/sdb1" gives "sdb1".
  const std::string name = device.substr(device.rfind('/') + 1);
  QString escaped;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '_') escaped += QChar(c);
    else escaped += QString("_%1").arg(c, 2, 16, QChar('0'));
  }
  return "/org/freedesktop/UDisks2/block_devices/" + escaped;
}

std::string failure(const QDBusMessage& reply) {
  return (reply.errorName() + ": " + reply.errorMessage()).toStdString();
}

}  // namespace

FormatOutcome udisksFormat(const Drive& drive, const std::string& label, bool quick) {
  if (drive.device.empty()) return {false, "the drive's block device is not known"};
  QDBusConnection bus = udisksBus();
  if (!bus.isConnected()) return {false, "no connection to the system bus"};
  const QString block = blockObjectPath(drive.device);

  QDBusInterface filesystem(kService, block, kFilesystem, bus);
  const QDBusMessage unmount = filesystem.call("Unmount", QVariantMap{});
  // An already unmounted medium is fine; any other unmount error stops before formatting.
  if (unmount.type() == QDBusMessage::ErrorMessage &&
      unmount.errorName() != "org.freedesktop.UDisks2.Error.NotMounted")
    return {false, failure(unmount)};

  QDBusInterface device(kService, block, "org.freedesktop.UDisks2.Block", bus);
  // Only this Block interface gets the long timeout; the Filesystem calls keep the default.
  device.setTimeout(kFormatTimeoutMs);
  QVariantMap options{{"label", QString::fromStdString(label)}};
  // A quick format omits the erase option and only writes the new file system.
  if (!quick) options.insert("erase", QString("zero"));
  const QDBusMessage format = device.call("Format", QString("vfat"), options);
  if (format.type() == QDBusMessage::ErrorMessage) return {false, failure(format)};

  // Mounted again, the medium gets its letter back from the drive table.
  QDBusInterface fresh(kService, block, kFilesystem, bus);
  fresh.call("Mount", QVariantMap{});
  DriveTable::instance().reload();
  return {true, {}};
}

bool udisksSetLabel(const Drive& drive, const std::string& label) {
  if (drive.device.empty()) return false;
  QDBusConnection bus = udisksBus();
  if (!bus.isConnected()) return false;
  QDBusInterface filesystem(kService, blockObjectPath(drive.device), kFilesystem, bus);
  const QDBusMessage reply =
      filesystem.call("SetLabel", QString::fromStdString(label), QVariantMap{});
  if (reply.type() == QDBusMessage::ErrorMessage) return false;
  DriveTable::instance().reload();
  return true;
}

}  // namespace platform
