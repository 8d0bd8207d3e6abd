# `make package-windows`: the installer Zarvio-VERSION.msi (wixl) and the archive
# Zarvio-VERSION.zip (the program, README.txt and LICENSE.txt) in the build folder. Where
# wixl is, every build makes them: the installer's test takes the one built.
find_program(WIXL_PROGRAM wixl)
set(ZARVIO_WXS ${CMAKE_CURRENT_LIST_DIR}/Zarvio.wxs)
set(ZARVIO_MSI ${CMAKE_BINARY_DIR}/Zarvio-${PROJECT_VERSION}.msi)
set(ZARVIO_ZIP ${CMAKE_BINARY_DIR}/Zarvio-${PROJECT_VERSION}.zip)
set(ZARVIO_ZIP_DIR ${CMAKE_BINARY_DIR}/zip/Zarvio-${PROJECT_VERSION})

# A text for Windows' editors: UTF-8 with its byte order mark (Notepad of a Chinese Windows
# reads GBK otherwise), CRLF line ends.
function(write_windows_text text output)
  string(REPLACE "\n" "\r\n" text "${text}")
  string(ASCII 239 187 191 byte_order_mark)
  file(WRITE ${output} "${byte_order_mark}${text}")
endfunction()

# The licence's own text from the Debian copyright file: the License field's lines after
# its first, one space of indent less, a line of a lone "." an empty one. (One pass takes
# every other of several such lines in a row: a second takes the rest.)
function(licence_text copyright variable)
  file(READ ${copyright} text)
  if(NOT text MATCHES "(^|\n)License:[^\n]*((\n [^\n]*)+)")
    message(FATAL_ERROR "${copyright}: no licence text in a License field")
  endif()
  string(REPLACE "\n " "\n" text "${CMAKE_MATCH_2}")
  foreach(pass 1 2)
    string(REGEX REPLACE "\n\\.(\n|$)" "\n\\1" text "${text}")
  endforeach()
  string(SUBSTRING "${text}" 1 -1 text)
  set(${variable} "${text}\n" PARENT_SCOPE)
endfunction()

set(readme_source ${CMAKE_CURRENT_LIST_DIR}/README.txt)
set(copyright ${CMAKE_CURRENT_LIST_DIR}/../copyright)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme_source} ${copyright})
file(READ ${readme_source} readme)
string(CONFIGURE "${readme}" readme @ONLY)
write_windows_text("${readme}" ${ZARVIO_ZIP_DIR}/README.txt)
licence_text(${copyright} licence)
write_windows_text("${licence}" ${ZARVIO_ZIP_DIR}/LICENSE.txt)

set(ZARVIO_INSTALLER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/Installer.cmake)
# The installed-programs entry's icon: the icon file alone.
set(ZARVIO_ICO ${CMAKE_SOURCE_DIR}/tcpip/resources/Zarvio.ico)

if(WIXL_PROGRAM)
  add_custom_command(OUTPUT ${ZARVIO_MSI}
    COMMAND ${CMAKE_COMMAND} -DWIXL=${WIXL_PROGRAM} -DWXS=${ZARVIO_WXS}
            -DPROGRAM=$<TARGET_FILE:Zarvio> -DICON=${ZARVIO_ICO} -DVERSION=${PROJECT_VERSION}
            -DOUTPUT=${ZARVIO_MSI} -P ${ZARVIO_INSTALLER_SCRIPT}
    DEPENDS Zarvio ${ZARVIO_WXS} ${ZARVIO_ICO} ${ZARVIO_INSTALLER_SCRIPT})
else()
  add_custom_command(OUTPUT ${ZARVIO_MSI}
    COMMAND ${CMAKE_COMMAND} -E echo "No wixl: scripts/setup.sh installs it."
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
add_custom_command(OUTPUT ${ZARVIO_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Zarvio> ${ZARVIO_ZIP_DIR}/
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ZARVIO_ZIP} --format=zip Zarvio-${PROJECT_VERSION}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/zip
  DEPENDS Zarvio ${ZARVIO_ZIP_DIR}/README.txt ${ZARVIO_ZIP_DIR}/LICENSE.txt)
if(WIXL_PROGRAM)
  add_custom_target(package-windows ALL DEPENDS ${ZARVIO_MSI} ${ZARVIO_ZIP})
else()
  add_custom_target(package-windows DEPENDS ${ZARVIO_MSI} ${ZARVIO_ZIP})
endif()
