# zuvdigi.exe, and the Win32 port test where GoogleTest's sources are here to
# build it for Windows, cross-built from this same tree with mingw-w64 into
# win/ of the native build. The native programs never wait for it: only the
# target zuvdigi_win builds it, which `make windows`, `make test` (for the
# suites under Wine) and `make package` (for the zip) ask for, all three from
# the one tree.
include(ExternalProject)
include(${PROJECT_SOURCE_DIR}/tests/suite_availability.cmake)

set(ZUV_WIN_BUILD_DIR ${CMAKE_BINARY_DIR}/win)
set(ZUV_WIN_EXE ${ZUV_WIN_BUILD_DIR}/zuvdigi.exe)
set(ZUV_WIN_PORT_TEST ${ZUV_WIN_BUILD_DIR}/tests/wine/unit/zuv_win32_port_tests.exe)
set(ZUV_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")

# The programs a full test run needs beyond the native build; the suites
# under Wine add the Windows build when they can run.
add_custom_target(zuv_suite_programs)

# The toolchain file calls the compiler by this name.
zuv_find_on_path(ZUV_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT ZUV_MINGW_CXX)
  add_custom_target(zuvdigi_win
    COMMAND ${CMAKE_COMMAND} -E echo
            "zuvdigi.exe cannot be built: x86_64-w64-mingw32-g++-posix not found; Debian g++-mingw-w64-x86-64-posix"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
  return()
endif()

set(zuv_win_targets zuvdigi)
set(zuv_win_byproducts ${ZUV_WIN_EXE})
if(EXISTS ${ZUV_GTEST_SOURCE_DIR}/CMakeLists.txt)
  list(APPEND zuv_win_targets zuv_win32_port_tests)
  list(APPEND zuv_win_byproducts ${ZUV_WIN_PORT_TEST})
endif()
# Built on every request, since only its own build knows whether a source
# changed; with nothing changed that costs a second.
ExternalProject_Add(zuvdigi_win
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${ZUV_WIN_BUILD_DIR}
  PREFIX ${CMAKE_BINARY_DIR}/win-ep
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DZUV_TESTS=OFF
             -DZUV_WIN32_TESTS=ON
             -DZUV_GTEST_SOURCE_DIR=${ZUV_GTEST_SOURCE_DIR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${zuv_win_targets}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${zuv_win_byproducts}
  INSTALL_COMMAND ""
  EXCLUDE_FROM_ALL ON)
