# The C libraries of the Windows build (zint, libxlsxwriter with zlib, libpq with OpenSSL), built by
# scripts/windows-libs from Debian's sources into one prefix. Gives the imported targets
# TervixWin::zint, TervixWin::xlsxwriter and TervixWin::pq, and copies their DLLs beside the programs.
set(TERVIX_WINDOWS_LIBS "$ENV{TERVIX_WINDOWS_LIBS}"
    CACHE PATH "Prefix of the Windows libraries built by scripts/windows-libs (the folder it prints last)")
if(NOT EXISTS "${TERVIX_WINDOWS_LIBS}/include/xlsxwriter.h")
    message(FATAL_ERROR "The Windows build needs zint, libxlsxwriter and libpq for Windows: run scripts/windows-libs "
                        "and configure with -DTERVIX_WINDOWS_LIBS=<the folder it prints> "
                        "(or the environment variable TERVIX_WINDOWS_LIBS).")
endif()

function(tervix_windows_lib target dll implib)
    add_library(TervixWin::${target} SHARED IMPORTED GLOBAL)
    set_target_properties(TervixWin::${target} PROPERTIES
        IMPORTED_LOCATION "${TERVIX_WINDOWS_LIBS}/bin/${dll}"
        IMPORTED_IMPLIB "${TERVIX_WINDOWS_LIBS}/lib/${implib}"
        INTERFACE_INCLUDE_DIRECTORIES "${TERVIX_WINDOWS_LIBS}/include")
endfunction()
tervix_windows_lib(zint libzint.dll libzint.dll.a)
tervix_windows_lib(xlsxwriter libxlsxwriter.dll libxlsxwriter.dll.a)
tervix_windows_lib(pq libpq.dll libpq.dll.a)

# A Windows program finds its DLLs in its own folder: every program and test lands in one.
foreach(dll libzint.dll libxlsxwriter.dll zlib1.dll libpq.dll)
    file(COPY "${TERVIX_WINDOWS_LIBS}/bin/${dll}" DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
endforeach()
# libpq's TLS, in a prefix built with OpenSSL (an older one has a libpq without).
foreach(dll libcrypto-3-x64.dll libssl-3-x64.dll)
    if(EXISTS "${TERVIX_WINDOWS_LIBS}/bin/${dll}")
        file(COPY "${TERVIX_WINDOWS_LIBS}/bin/${dll}" DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    endif()
endforeach()
