# The console's dialogs, skins and the service password: included from this folder's CMakeLists.txt.

add_library(tervix_console_dialogs STATIC)
target_sources(tervix_console_dialogs PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AdminFile.h
    ${CMAKE_CURRENT_LIST_DIR}/DialogEdits.cpp ${CMAKE_CURRENT_LIST_DIR}/DialogEdits.h
    ${CMAKE_CURRENT_LIST_DIR}/DialogIcons.cpp ${CMAKE_CURRENT_LIST_DIR}/DialogIcons.h
    ${CMAKE_CURRENT_LIST_DIR}/ServicePassword.cpp ${CMAKE_CURRENT_LIST_DIR}/ServicePassword.h
    ${CMAKE_CURRENT_LIST_DIR}/Skins.cpp ${CMAKE_CURRENT_LIST_DIR}/Skins.h
    ${CMAKE_CURRENT_LIST_DIR}/UInpText.cpp ${CMAKE_CURRENT_LIST_DIR}/UInpText.h
    ${CMAKE_CURRENT_LIST_DIR}/UPass.cpp ${CMAKE_CURRENT_LIST_DIR}/UPass.h)
target_include_directories(tervix_console_dialogs PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tervix_console_dialogs PUBLIC Qt6::Widgets tervix_settings tervix_text PRIVATE tervix_crypto)
if(WIN32)
    target_sources(tervix_console_dialogs PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AdminFileWin32.cpp)
    target_link_libraries(tervix_console_dialogs PRIVATE advapi32)
else()
    target_sources(tervix_console_dialogs PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AdminFilePosix.cpp)
endif()
tervix_warnings(tervix_console_dialogs)
