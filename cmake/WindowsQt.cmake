# The Windows Qt (qtbase cross-built with mingw-w64 by scripts/qt-windows): looked for in
# TERVIX_QT_WINDOWS (cache variable or environment), then in the project's cache folder. Without
# one the Windows build goes on with the Qt-free core and tervixctl.exe only; TERVIX_WINDOWS_QT
# says which it is.
set(TERVIX_QT_WINDOWS "$ENV{TERVIX_QT_WINDOWS}" CACHE PATH "Folder of a Qt 6 built for Windows by scripts/qt-windows")
if(NOT "$ENV{TERVIX_QT_WINDOWS}" STREQUAL "")
    set(TERVIX_QT_WINDOWS "$ENV{TERVIX_QT_WINDOWS}" CACHE PATH "" FORCE)
endif()
set(TERVIX_QT_WINDOWS_CACHE "$ENV{HOME}/.cache/tervix/qt-windows")
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(TERVIX_QT_WINDOWS_CACHE "$ENV{XDG_CACHE_HOME}/tervix/qt-windows")
endif()

set(TERVIX_WINDOWS_QT OFF CACHE INTERNAL "")
set(TERVIX_WINDOWS_QT_DIR "" CACHE INTERNAL "")
set(qt_windows "")
foreach(candidate IN ITEMS "${TERVIX_QT_WINDOWS}" "${TERVIX_QT_WINDOWS_CACHE}")
    if(NOT candidate STREQUAL "" AND EXISTS "${candidate}/lib/cmake/Qt6/Qt6Config.cmake")
        set(qt_windows "${candidate}")
        break()
    endif()
endforeach()

if(qt_windows STREQUAL "")
    message(STATUS "No Qt for Windows (TERVIX_QT_WINDOWS, ${TERVIX_QT_WINDOWS_CACHE}): Tervix.exe and EtiqorR.exe "
                   "are not built; scripts/qt-windows makes one")
    return()
endif()

# The Windows Qt's tools (moc, uic, rcc) are the host Qt's of the same version.
set(QT_HOST_PATH "/usr" CACHE PATH "Host Qt for the Windows Qt's tools")
set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE_HOST}/cmake" CACHE PATH "")
if(NOT EXISTS "${QT_HOST_PATH_CMAKE_DIR}/Qt6CoreTools")
    set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH "" FORCE)
endif()
# The toolchain looks for packages inside the mingw root only; the Qt folder becomes a root too
# (its lib/cmake as the prefix, as Qt's own toolchain file does).
list(PREPEND CMAKE_FIND_ROOT_PATH "${qt_windows}")
list(PREPEND CMAKE_PREFIX_PATH "${qt_windows}/lib/cmake")
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Test)
set(TERVIX_WINDOWS_QT ON CACHE INTERNAL "Tervix.exe and EtiqorR.exe are built")
set(TERVIX_WINDOWS_QT_DIR "${qt_windows}" CACHE INTERNAL "The Windows Qt they are built with")
message(STATUS "Qt for Windows: ${qt_windows}")
