# Installing: the program's directory lib/vmk-atlas/ of the prefix holds the
# programs, the libraries they load from beside themselves and the files they
# read there; bin/ holds links to the two programs; the desktop finds the
# entry, icons, metainfo, manual pages and completion in share/. Every binary
# finds its neighbours through $ORIGIN, so the prefix may be moved, and
# nothing points back into the build folder.

set(VMK_PROGRAM_DIR lib/vmk-atlas)
set(VMK_LINUX_DIR ${CMAKE_SOURCE_DIR}/resources/linux)
set(VMK_DESKTOP_ID org.vmkatlas.VmkAtlas)

set(vmk_programs vmkzip)
if(TARGET vmk-atlas)
  list(APPEND vmk_programs vmk-atlas)
endif()
install(TARGETS ${vmk_programs} vmk_platform vmk_ziplib vmk_unziplib
        RUNTIME DESTINATION ${VMK_PROGRAM_DIR}
        LIBRARY DESTINATION ${VMK_PROGRAM_DIR} NAMELINK_SKIP)

# The variables the code below reads, fixed when the rules are generated.
install(CODE "set(VMK_BUILD_PROGRAM_DIR \"${CMAKE_BINARY_DIR}/bin\")
set(VMK_PROGRAM_DIR \"${VMK_PROGRAM_DIR}\")")
# The files read beside the program (the self-extractor stub, icons,
# pictures, help) are those the build put in the top of its program folder;
# its sub-folders belong to the tests and stay behind.
install(CODE [[
  file(GLOB vmk_beside LIST_DIRECTORIES false
       "${VMK_BUILD_PROGRAM_DIR}/*.BIN" "${VMK_BUILD_PROGRAM_DIR}/*.ico"
       "${VMK_BUILD_PROGRAM_DIR}/*.gif" "${VMK_BUILD_PROGRAM_DIR}/*.png"
       "${VMK_BUILD_PROGRAM_DIR}/*.bmp" "${VMK_BUILD_PROGRAM_DIR}/*.html"
       "${VMK_BUILD_PROGRAM_DIR}/*.htm" "${VMK_BUILD_PROGRAM_DIR}/*.css")
  file(INSTALL ${vmk_beside} DESTINATION "${CMAKE_INSTALL_PREFIX}/${VMK_PROGRAM_DIR}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
]])

# bin/ links, relative so that the prefix may move.
foreach(program IN LISTS vmk_programs)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK ../${VMK_PROGRAM_DIR}/${program}
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/bin/${program}\")
    message(STATUS \"Installing link: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\")")
endforeach()

# Icons in the hicolor theme, drawn from the program's archive icon.
set(vmk_icon_dir ${CMAKE_BINARY_DIR}/share/icons/hicolor)
set(vmk_icon_sizes 16 22 24 32 48 64 128 256)
set(vmk_icon_files "")
foreach(size IN LISTS vmk_icon_sizes)
  list(APPEND vmk_icon_files ${vmk_icon_dir}/${size}x${size}/apps/vmk-atlas.png)
endforeach()
add_custom_command(
  OUTPUT ${vmk_icon_files}
  COMMAND ${VMK_PICTURE_PYTHON} ${CMAKE_SOURCE_DIR}/resources/make-app-icons.py
          ${CMAKE_SOURCE_DIR}/resources/default.ico ${vmk_icon_dir}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/make-app-icons.py ${CMAKE_SOURCE_DIR}/resources/default.ico
  COMMENT "Drawing the desktop icons"
  VERBATIM)

# vmkzip(1) is written from the tool's own help texts.
set(vmk_man_dir ${CMAKE_BINARY_DIR}/share/man/man1)
add_custom_command(
  OUTPUT ${vmk_man_dir}/vmkzip.1.gz ${vmk_man_dir}/vmk-atlas.1.gz ${CMAKE_BINARY_DIR}/share/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vmk_man_dir}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          ${VMK_PICTURE_PYTHON} ${CMAKE_SOURCE_DIR}/resources/make-man.py
          $<TARGET_FILE:vmkzip> ${PROJECT_VERSION} ${vmk_man_dir}/vmkzip.1
  COMMAND gzip -9nf ${vmk_man_dir}/vmkzip.1
  COMMAND gzip -9nc ${VMK_LINUX_DIR}/vmk-atlas.1 > ${vmk_man_dir}/vmk-atlas.1.gz
  COMMAND gzip -9nc ${VMK_LINUX_DIR}/changelog > ${CMAKE_BINARY_DIR}/share/changelog.gz
  DEPENDS vmkzip ${CMAKE_SOURCE_DIR}/resources/make-man.py ${VMK_LINUX_DIR}/vmk-atlas.1
          ${VMK_LINUX_DIR}/changelog
  COMMENT "Writing the manual pages and the change log"
  VERBATIM)
add_custom_target(vmk_install_files ALL DEPENDS ${vmk_icon_files}
                  ${vmk_man_dir}/vmkzip.1.gz ${vmk_man_dir}/vmk-atlas.1.gz
                  ${CMAKE_BINARY_DIR}/share/changelog.gz)

install(FILES ${vmk_man_dir}/vmkzip.1.gz DESTINATION share/man/man1)
install(FILES ${VMK_LINUX_DIR}/vmkzip.bash DESTINATION share/bash-completion/completions
        RENAME vmkzip)
install(FILES ${VMK_LINUX_DIR}/copyright ${CMAKE_BINARY_DIR}/share/changelog.gz
        DESTINATION share/doc/vmk-atlas)

# The desktop's files describe the window program, and come with it.
if(TARGET vmk-atlas)
  install(FILES ${vmk_man_dir}/vmk-atlas.1.gz DESTINATION share/man/man1)
  install(FILES ${VMK_LINUX_DIR}/${VMK_DESKTOP_ID}.desktop DESTINATION share/applications)
  configure_file(${VMK_LINUX_DIR}/${VMK_DESKTOP_ID}.metainfo.xml
                 ${CMAKE_BINARY_DIR}/share/metainfo/${VMK_DESKTOP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/share/metainfo/${VMK_DESKTOP_ID}.metainfo.xml
          DESTINATION share/metainfo)
  install(DIRECTORY ${vmk_icon_dir} DESTINATION share/icons)
endif()

# The Debian package: the same files under /usr, dependencies computed from
# the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vmk-atlas)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VMK_ATLAS")
set(CPACK_PACKAGE_CONTACT "VMK_ATLAS developers <maintainers@vmk-atlas.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browse, extract and create zip archives")
# The body under the summary line, which CPack puts in front of it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VMK_ATLAS lists, extracts, tests and \
creates zip archives, turns them into self-extracting programs and back, joins \
spanned archives and makes one-click backups of folders. The command-line tool \
vmkzip does the same work unattended.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${VMK_PROGRAM_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Our own scripts stand in for the library-cache calls CPack would add.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VMK_LINUX_DIR}/postinst ${VMK_LINUX_DIR}/postrm)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
