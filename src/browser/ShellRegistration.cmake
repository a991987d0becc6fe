# The shell verbs of the program: written to and removed from the class
# registry, then mirrored into the desktop's own files.
add_library(vmk_shellreg STATIC
  ShellRegistration.cpp
)
target_include_directories(vmk_shellreg PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vmk_shellreg PUBLIC vmk_platform_qt)
