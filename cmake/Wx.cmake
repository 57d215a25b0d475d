# tarnvolde_wx_target(NAME COMPONENTS...): an interface target carrying the
# compile and link flags of the named wxWidgets libraries.
function(tarnvolde_wx_target name)
    find_package(wxWidgets 3.0 REQUIRED COMPONENTS ${ARGN})
    add_library(${name} INTERFACE)
    target_include_directories(${name} SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
    target_compile_definitions(${name} INTERFACE ${wxWidgets_DEFINITIONS})
    target_compile_options(${name} INTERFACE ${wxWidgets_CXX_FLAGS})
    target_link_libraries(${name} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()
