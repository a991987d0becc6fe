/*
 * Ejects the medium in a drive letter. A simulated drive only drops its medium from the drive
 * table. A real drive goes through UDisks2 over D-Bus: find the block's drive object, unmount its
 * file system, then Eject, falling back to PowerOff. The table is reloaded after success.
 * udisksAvailable checks for the service on the same named connection.
 */
#include "platform/qt/MediaEject.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QVariantMap>

#include "platform/DriveTable.h"
#include "platform/qt/Udisks.h"

namespace platform {
namespace {

const QString kService = "org.freedesktop.UDisks2";
// The name of this file's own connection when $VMK_UDISKS_BUS is set.
const QString kEjectConnection = "vmk_udisks";

std::string dbusError(const QDBusError& e) {
  return (e.name() + ": " + e.message()).toStdString();
}

}  // namespace

bool udisksAvailable() {
  // The service must be registered on the bus that ejectMedium will use, not merely reachable.
  QDBusConnection bus = udisksBus(kEjectConnection);
  if (!bus.isConnected() || !bus.interface()) return false;
  return bus.interface()->isServiceRegistered(kService).value();
}

EjectResult ejectMedium(char letter) {
  const auto drive = DriveTable::instance().find(letter);
  if (!drive) return {false, std::string("drive ") + letter + ": is not defined"};
  if (drive->type != DriveType::Removable && drive->type != DriveType::CdRom)
    return {false, std::string("drive ") + letter + ": holds no removable medium"};
  // A simulated drive with no host root holds no medium, so there is nothing to remove.
  if (drive->simulated) {
    if (drive->hostRoot.empty()) return {false, "no medium in the drive"};
    DriveTable::instance().removeMedium(letter);
    return {true, {}};
  }
  if (drive->device.empty()) return {false, "the drive's block device is not known"};

  QDBusConnection bus = udisksBus(kEjectConnection);
  if (!bus.isConnected()) return {false, "no connection to the system bus"};
  const QString block = blockObjectPath(drive->device);
  QDBusInterface blockProps(kService, block, "org.freedesktop.DBus.Properties", bus);
  QDBusReply<QVariant> driveProp =
      blockProps.call("Get", "org.freedesktop.UDisks2.Block", "Drive");
  if (!driveProp.isValid()) return {false, dbusError(driveProp.error())};
  const QString drivePath = qvariant_cast<QDBusObjectPath>(driveProp.value()).path();
  // UDisks2 reports "/" as the Drive of a block that has no drive object.
  if (drivePath.isEmpty() || drivePath == "/") return {false, "UDisks2 knows no drive for it"};

  // A mounted file system must go first, or the drive refuses to eject.
  QDBusInterface filesystem(kService, block, "org.freedesktop.UDisks2.Filesystem", bus);
  const QDBusMessage unmount = filesystem.call("Unmount", QVariantMap{});
  // NotMounted is not a failure: a medium that is already unmounted goes on to eject.
  if (unmount.type() == QDBusMessage::ErrorMessage &&
      unmount.errorName() != "org.freedesktop.UDisks2.Error.NotMounted")
    return {false, (unmount.errorName() + ": " + unmount.errorMessage()).toStdString()};

  QDBusInterface udrive(kService, drivePath, "org.freedesktop.UDisks2.Drive", bus);
  const QDBusMessage eject = udrive.call("Eject", QVariantMap{});
  if (eject.type() != QDBusMessage::ErrorMessage) {
    // Reloading lets the table reflect the medium that is now gone.
    DriveTable::instance().reload();
    return {true, {}};
  }
  const QDBusMessage power = udrive.call("PowerOff", QVariantMap{});
  if (power.type() != QDBusMessage::ErrorMessage) {
    DriveTable::instance().reload();
    return {true, {}};
  }
  // When both calls fail, Eject's error is reported, not PowerOff's.
  return {false, (eject.errorName() + ": " + eject.errorMessage()).toStdString()};
}

}  // namespace platform
