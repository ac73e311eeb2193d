# The C libraries of the Windows build, made from Debian's sources by scripts/windows-libs into the
# folder it prints (TERVIX_WINDOWS_LIBS: bin/*.dll, lib/*.dll.a, include/): imported targets
# Tervix::zint, Tervix::xlsxwriter and Tervix::pq for those found there.
set(TERVIX_WINDOWS_LIBS "$ENV{TERVIX_WINDOWS_LIBS}" CACHE PATH "Windows libraries made by scripts/windows-libs")
if(NOT "$ENV{TERVIX_WINDOWS_LIBS}" STREQUAL "")
    set(TERVIX_WINDOWS_LIBS "$ENV{TERVIX_WINDOWS_LIBS}" CACHE PATH "" FORCE)
endif()

function(tervix_windows_library target name header)
    if(TARGET ${target})
        return()
    endif()
    # The folder lies outside the mingw root the toolchain confines the search to.
    find_library(${name}_WINDOWS_LIBRARY ${name} PATHS "${TERVIX_WINDOWS_LIBS}/lib" NO_DEFAULT_PATH
                 NO_CMAKE_FIND_ROOT_PATH)
    find_path(${name}_WINDOWS_INCLUDE ${header} PATHS "${TERVIX_WINDOWS_LIBS}/include" NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH)
    if(${name}_WINDOWS_LIBRARY AND ${name}_WINDOWS_INCLUDE)
        add_library(${target} UNKNOWN IMPORTED GLOBAL)
        set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${${name}_WINDOWS_LIBRARY}"
                                                   INTERFACE_INCLUDE_DIRECTORIES "${${name}_WINDOWS_INCLUDE}")
    endif()
endfunction()

tervix_windows_library(Tervix::zint zint zint.h)
tervix_windows_library(Tervix::xlsxwriter xlsxwriter xlsxwriter.h)
tervix_windows_library(Tervix::pq pq libpq-fe.h)
