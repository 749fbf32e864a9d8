# SPDX-License-Identifier: MIT
# Puts the Windows zip together (run by windows/CMakeLists.txt with -P).
cmake_minimum_required(VERSION 3.25)
# Text files get CR LF line ends, which every Windows editor shows as lines;
# the programs are checked to import Windows' own DLLs alone.

# Windows' own DLLs, which every Windows has: a program that imports any
# other would not start on a machine without it.
set(system_dlls KERNEL32.dll msvcrt.dll USER32.dll ADVAPI32.dll SHELL32.dll WS2_32.dll)
foreach(binary IN ITEMS "${PROGRAM}" "${LIBRARY}")
  execute_process(COMMAND "${OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objdump could not read ${binary}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${binary} needs ${dll}, which is no Windows DLL: link it statically")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE "${STAGE}")
set(root "${STAGE}/${PACKAGE}")
file(MAKE_DIRECTORY "${root}/library")

function(copy_as_windows_text from to)
  file(READ "${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()

copy_as_windows_text("${README}" "${root}/README.txt")
file(COPY_FILE "${WEB_PAGE}" "${root}/korvel.html")  # one file that a browser opens from disk, as built
copy_as_windows_text("${LICENSE}" "${root}/LICENSE.txt")
copy_as_windows_text("${HEADER}" "${root}/library/korvel.h")
# Without their debug information (it stays in the build): a fifth of the size.
foreach(binary IN ITEMS "${PROGRAM}:korvel-cli.exe" "${LIBRARY}:library/korvel.dll")
  string(REPLACE ":" ";" binary "${binary}")
  list(GET binary 0 from)
  list(GET binary 1 to)
  execute_process(COMMAND "${STRIP}" --strip-unneeded -o "${root}/${to}" "${from}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not strip ${from}")
  endif()
endforeach()
file(COPY_FILE "${IMPORT_LIBRARY}" "${root}/library/libkorvel.dll.a")
file(COPY_FILE "${DEF_FILE}" "${root}/library/korvel.def")

# The man page as HTML help, with groff's warnings as errors.
execute_process(COMMAND "${GROFF}" -man -Thtml -Kutf8 -ww "${MAN_PAGE}"
                OUTPUT_FILE "${root}/korvel-cli.html" ERROR_VARIABLE warnings RESULT_VARIABLE failed)
if(failed OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff could not make the help page: ${warnings}")
endif()

# The same bytes for the same files: every entry with one fixed date.
get_filename_component(zip_dir "${ZIP}" DIRECTORY)
file(MAKE_DIRECTORY "${zip_dir}")
file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip --mtime=2000-01-01 "${PACKAGE}"
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not make ${ZIP}")
endif()
file(COPY_FILE "${root}/korvel-cli.exe" "${zip_dir}/korvel-cli.exe")
