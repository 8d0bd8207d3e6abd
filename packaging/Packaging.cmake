# `make install` and the Debian package (`make package`, CPack).
include(GNUInstallDirs)

# Debian's changelog and the manual page, compressed as Debian policy asks (no name or
# time in the gzip header).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(ZARVIO_COMPRESSED)
foreach(file IN ITEMS changelog zarvio.1)
  set(output ${CMAKE_BINARY_DIR}/packaging/${file}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_CURRENT_LIST_DIR}/${file} > ${output}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${file})
  list(APPEND ZARVIO_COMPRESSED ${output})
endforeach()
add_custom_target(zarvio_compressed_docs ALL DEPENDS ${ZARVIO_COMPRESSED})

install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zarvio)
install(FILES ${CMAKE_BINARY_DIR}/packaging/zarvio.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A stripped installation (the package, `make install`) also drops the compilers' notes in
# the program's .comment section, as Debian's own packages do. Runs after tcpip/ installed
# the program.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:Zarvio>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarvio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Zarvio)
set(CPACK_PACKAGE_CONTACT "Zarvio <zarvio@zarvio.org>")
# The project's pages, as the metainfo names them.
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://zarvio.org/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TCP/UDP network test terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "Zarvio is a network test terminal in one window, with Chinese captions,
for talking to a device or a program over TCP or UDP by hand. It shows
every byte that arrives, as text or as hexadecimal pairs, sends typed
text or a hexadecimal frame with its check byte once or periodically,
serves TCP clients from a list and saves the receive log to a text file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies: the packages of the shared libraries the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Its Chinese captions and standard dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming | fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
