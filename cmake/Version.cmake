# The version header that tarnvolde-cli --version and the window's title are
# built with, so the two always agree with project() in the top CMakeLists.txt.
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnvolde_version.h.in
    ${PROJECT_BINARY_DIR}/generated/tarnvolde_version.h @ONLY)

add_library(tarnvolde_version INTERFACE)
target_include_directories(tarnvolde_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

target_link_libraries(tarnvolde-cli PRIVATE tarnvolde_version)
if(TARGET tarnvolde)
    target_link_libraries(tarnvolde PRIVATE tarnvolde_version)
endif()
