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
function(windows_text source output)
  file(READ ${source} text)
  string(CONFIGURE "${text}" text @ONLY)
  string(REPLACE "\n" "\r\n" text "${text}")
  string(ASCII 239 187 191 byte_order_mark)
  file(WRITE ${output} "${byte_order_mark}${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
windows_text(${CMAKE_CURRENT_LIST_DIR}/README.txt ${ZARVIO_ZIP_DIR}/README.txt)
windows_text(${CMAKE_CURRENT_LIST_DIR}/../copyright ${ZARVIO_ZIP_DIR}/LICENSE.txt)

# Installed versions below this one are replaced.
math(EXPR next_patch "${PROJECT_VERSION_PATCH} + 1")
set(ZARVIO_UPGRADE_BELOW ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${next_patch})

if(WIXL_PROGRAM)
  # wixl takes the program's path relative to the folder it runs in.
  add_custom_command(OUTPUT ${ZARVIO_MSI}
    COMMAND ${WIXL_PROGRAM} -a x64 -D Version=${PROJECT_VERSION}
            -D UpgradeBelow=${ZARVIO_UPGRADE_BELOW}
            -D ProgramFile=$<TARGET_FILE_NAME:Zarvio> -o ${ZARVIO_MSI} ${ZARVIO_WXS}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:Zarvio>
    DEPENDS Zarvio ${ZARVIO_WXS})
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
