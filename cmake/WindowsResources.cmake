# The Windows resources of a program: its version (the project's), the station's icon and the
# application manifest (asInvoker, Windows 10 and 11, per-monitor DPI awareness), compiled by
# windres as CMake's RC language.
enable_language(RC)

function(tervix_windows_resources target description)
    set(TERVIX_RC_NAME "${target}")
    set(TERVIX_RC_DESCRIPTION "${description}")
    set(TERVIX_RC_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
    set(TERVIX_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    set(TERVIX_RC_ICON "${PROJECT_SOURCE_DIR}/packaging/windows/tervix.ico")
    set(TERVIX_RC_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/Program.manifest.in" "${TERVIX_RC_MANIFEST}" @ONLY)
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/Program.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc"
                   @ONLY)
    target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
    # windres does not see that the icon and the manifest are inputs.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}.rc" PROPERTIES OBJECT_DEPENDS
                                "${TERVIX_RC_ICON};${TERVIX_RC_MANIFEST}")
endfunction()
