# Tests of the console's dialogs, skins and service password: included from this folder's CMakeLists.txt.
add_executable(console_dialogs_tests)
target_sources(console_dialogs_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DialogsTestApp.h
    ${CMAKE_CURRENT_LIST_DIR}/EditActions.h
    ${CMAKE_CURRENT_LIST_DIR}/InpTextTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PassDialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ServicePasswordPlaceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ServicePasswordTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinsTest.cpp)
target_link_libraries(console_dialogs_tests PRIVATE tervix_console_dialogs Qt6::Test)
target_compile_definitions(console_dialogs_tests PRIVATE
    TERVIX_DIALOGS_LIBRARY="$<TARGET_FILE:tervix_console_dialogs>"
    TERVIX_CRYPTO_LIBRARY="$<TARGET_FILE:tervix_crypto>")
tervix_test(console_dialogs_tests)
