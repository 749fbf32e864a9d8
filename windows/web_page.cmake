# SPDX-License-Identifier: MIT
# Takes the browser page for the Windows zip from its build (run by
# windows/CMakeLists.txt with -P): FROM to TO, TO left untouched when the
# same, so that an unchanged page makes no new zip.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${FROM}")
  message(FATAL_ERROR "The Windows zip holds the browser page, and ${FROM} is not there: build it first with "
                      "'make web' ('make windows' does), or point KORVEL_WEB_PAGE at a built korvel.html.")
endif()
file(COPY_FILE "${FROM}" "${TO}" ONLY_IF_DIFFERENT)
