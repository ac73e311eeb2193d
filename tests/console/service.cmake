# Tests of the main window's service commands against the stand simulator: included from this
# folder's CMakeLists.txt.
add_executable(console_service_tests)
target_sources(console_service_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ServiceStation.h
    ${CMAKE_CURRENT_LIST_DIR}/MemoryViewerWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SerialWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FirmwareWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QtTextsWindowTest.cpp)
target_link_libraries(console_service_tests PRIVATE tervix_console standsim_model Qt6::Test)
tervix_test(console_service_tests)
