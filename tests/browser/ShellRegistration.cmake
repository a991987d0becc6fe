# The registration and de-registration runs against a scratch registry file
# and a scratch XDG home, answered by the scripted user interface; the
# pictures and the help built beside the program.
add_executable(shellreg_tests
  ProgramFilesTest.cpp
  ShellRegistrationTest.cpp
)
target_link_libraries(shellreg_tests PRIVATE vmk_shellreg vmk_test_support_main)
find_program(VMK_DESKTOP_FILE_VALIDATE desktop-file-validate)
target_compile_definitions(shellreg_tests PRIVATE
  VMK_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  VMK_DEFAULT_ICO="${CMAKE_SOURCE_DIR}/resources/default.ico"
  VMK_DESKTOP_FILE_VALIDATE="$<$<BOOL:${VMK_DESKTOP_FILE_VALIDATE}>:${VMK_DESKTOP_FILE_VALIDATE}>")
add_dependencies(shellreg_tests vmk_pictures)
gtest_discover_tests(shellreg_tests
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
  DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES TRUE)
vmk_pin_test_environment(shellreg_tests)
