#pragma once
// What eject and format share of UDisks2, inside the platform layer (not for
// code above it): the bus it answers on and the object path of a block
// device.

#include <QDBusConnection>
#include <QString>

#include <string>

namespace platform {

// The system bus, or the bus at $VMK_UDISKS_BUS (a test service) opened
// under `connectionName`.
QDBusConnection udisksBus(const QString& connectionName);

// UDisks2 names block objects after the kernel's device name ("/dev/sdb1"
// gives ".../block_devices/sdb1"), with characters outside [A-Za-z0-9_]
// escaped as _XX.
QString blockObjectPath(const std::string& device);

}  // namespace platform
