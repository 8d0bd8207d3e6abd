# Makes the Windows installer with wixl (a script: `make package-windows` and the
# installer's test run it).
#   cmake -DWIXL=wixl -DWXS=Zarvio.wxs -DPROGRAM=Zarvio.exe -DICON=Zarvio.ico
#         -DVERSION=1.0.0.1 -DOUTPUT=Zarvio-1.0.0.1.msi -P Installer.cmake
# The installed-programs entry gets the program's size; installed versions below this one
# are replaced.
foreach(name IN ITEMS WIXL WXS PROGRAM ICON VERSION OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "Installer.cmake: ${name} not given")
  endif()
endforeach()

string(REPLACE "." ";" parts ${VERSION})
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
math(EXPR next_patch "${patch} + 1")
file(SIZE ${PROGRAM} program_bytes)
math(EXPR program_kib "(${program_bytes} + 1023) / 1024")

# wixl takes the files' paths relative to the folder it runs in.
get_filename_component(folder ${PROGRAM} DIRECTORY)
get_filename_component(program_name ${PROGRAM} NAME)
file(RELATIVE_PATH icon ${folder} ${ICON})
execute_process(
  COMMAND ${WIXL} -a x64 -D Version=${VERSION} -D UpgradeBelow=${major}.${minor}.${next_patch}
          -D ProgramFile=${program_name} -D ProgramKiB=${program_kib} -D IconFile=${icon}
          -o ${OUTPUT} ${WXS}
  WORKING_DIRECTORY ${folder} COMMAND_ERROR_IS_FATAL ANY)
