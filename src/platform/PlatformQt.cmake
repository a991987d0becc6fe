# The platform pieces that need Qt: the user-interface service and shell
# dialogs on Qt Widgets, the desktop's document associations (shared MIME
# database) and media eject through UDisks2 (D-Bus). Kept apart so that the
# core platform library links no Qt at all.
find_package(Qt6 REQUIRED COMPONENTS DBus)
# The desktop's document associations read the shared MIME database through
# Qt Core alone, so launching documents needs no display.
add_library(vmk_platform_mime STATIC qt/DocumentAssociation.cpp)
target_include_directories(vmk_platform_mime PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vmk_platform_mime PUBLIC vmk_platform Qt6::Core)

add_library(vmk_platform_qt STATIC
  format/FormatDialogQt.cpp
  format/FormatUdisks.cpp
  qt/DesktopMirror.cpp
  qt/MediaEject.cpp
  qt/PasswordDlg.cpp
  qt/QtDesktop.cpp
  qt/QtShellDialogs.cpp
  qt/QtUi.cpp
  qt/Udisks.cpp
)
target_include_directories(vmk_platform_qt PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vmk_platform_qt PUBLIC vmk_platform vmk_platform_mime Qt6::Core Qt6::Gui Qt6::Widgets Qt6::DBus)
