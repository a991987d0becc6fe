/*
 * Formats and labels real block devices through UDisks2 over D-Bus. The drive's device is mapped
 * to its block object path, and its file system is unmounted. The block is then formatted as vfat
 * with the label (zero-erased for a full format) and mounted again, after which the drive table is
 * reloaded. Both functions take a connection from udisksBus under this file's connection name and
 * give up early when the device is unknown or the bus is not connected.
 */
#include "platform/format/FormatUdisks.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include "platform/qt/Udisks.h"

namespace platform {
namespace {

const QString kService = "org.freedesktop.UDisks2";
// The name of this file's own connection when $VMK_UDISKS_BUS is set.
const QString kFormatConnection = "vmk_udisks_format";
const QString kFilesystem = "org.freedesktop.UDisks2.Filesystem";
// Writing zeros over a whole stick takes long; the bus call waits for it.
constexpr int kFormatTimeoutMs = 60 * 60 * 1000;

// Joins the D-Bus error name and message into the text FormatOutcome carries.
std::string failure(const QDBusMessage& reply) {
  return (reply.errorName() + ": " + reply.errorMessage()).toStdString();
}

}  // namespace

FormatOutcome udisksFormat(const Drive& drive, const std::string& label, bool quick) {
  if (drive.device.empty()) return {false, "the drive's block device is not known"};
  QDBusConnection bus = udisksBus(kFormatConnection);
  if (!bus.isConnected()) return {false, "no connection to the system bus"};
  const QString block = blockObjectPath(drive.device);

  QDBusInterface filesystem(kService, block, kFilesystem, bus);
  const QDBusMessage unmount = filesystem.call("Unmount", QVariantMap{});
  // An error saying the file system was not mounted is accepted; any other unmount error stops
  // before formatting.
  if (unmount.type() == QDBusMessage::ErrorMessage &&
      unmount.errorName() != "org.freedesktop.UDisks2.Error.NotMounted")
    return {false, failure(unmount)};

  QDBusInterface device(kService, block, "org.freedesktop.UDisks2.Block", bus);
  // Only the Format call gets this long timeout; the other calls keep the interface default.
  device.setTimeout(kFormatTimeoutMs);
  QVariantMap options{{"label", QString::fromStdString(label)}};
  if (!quick) options.insert("erase", QString("zero"));
  const QDBusMessage format = device.call("Format", QString("vfat"), options);
  if (format.type() == QDBusMessage::ErrorMessage) return {false, failure(format)};

  // Mounted again, the medium gets its letter back from the drive table.
  QDBusInterface fresh(kService, block, kFilesystem, bus);
  // The mount reply is not checked, because the format has already succeeded; the reload picks up
  // whatever state follows.
  fresh.call("Mount", QVariantMap{});
  DriveTable::instance().reload();
  return {true, {}};
}

// Relabels in place without unmounting. Any D-Bus error gives false, and setVolumeLabel then sets
// the last error.
bool udisksSetLabel(const Drive& drive, const std::string& label) {
  if (drive.device.empty()) return false;
  QDBusConnection bus = udisksBus(kFormatConnection);
  if (!bus.isConnected()) return false;
  QDBusInterface filesystem(kService, blockObjectPath(drive.device), kFilesystem, bus);
  const QDBusMessage reply =
      filesystem.call("SetLabel", QString::fromStdString(label), QVariantMap{});
  if (reply.type() == QDBusMessage::ErrorMessage) return false;
  DriveTable::instance().reload();
  return true;
}

}  // namespace platform
