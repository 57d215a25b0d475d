# The Windows build (cross-compiled with cmake/mingw-w64-x86_64.cmake): both
# programs linked statically, so that they import only Windows' own DLLs,
# with their icon, version and manifest resources, and the zip a user
# unpacks. Included at the end of the top CMakeLists.txt, once every target
# exists, in place of the Linux installation rules.
include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)
enable_language(RC)

set(tarnvolde_windows_dir ${PROJECT_SOURCE_DIR}/packaging/windows)
set(tarnvolde_generated_dir ${PROJECT_BINARY_DIR}/generated)
set(tarnvolde_programs tarnvolde-cli)
if(TARGET tarnvolde)
    list(APPEND tarnvolde_programs tarnvolde)
endif()

# The C and C++ runtimes and the thread library go into the executables;
# both programs land at the top of the build folder.
foreach(program ${tarnvolde_programs})
    target_link_options(${program} PRIVATE -static -static-libgcc -static-libstdc++)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endforeach()
# The command line's entry is wmain, which receives the arguments as UTF-16.
target_link_options(tarnvolde-cli PRIVATE -municode)

# The icon of both executables and of the window, made from the XPM the
# Linux build compiles in.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(tarnvolde_ico ${tarnvolde_generated_dir}/tarnvolde.ico)
set(tarnvolde_xpm ${PROJECT_SOURCE_DIR}/window/hatchet_icon.xpm)
add_custom_command(OUTPUT ${tarnvolde_ico}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/make-icon --ico ${tarnvolde_xpm}
            ${tarnvolde_ico}
    DEPENDS ${tarnvolde_xpm} ${PROJECT_SOURCE_DIR}/scripts/make-icon
    COMMENT "Making the Windows icon from the hatchet XPM")
add_custom_target(tarnvolde_ico DEPENDS ${tarnvolde_ico})

# tarnvolde_windows_resources(TARGET DESCRIPTION [EXTRA]): the resource
# script of one program; EXTRA are further lines of resource script.
function(tarnvolde_windows_resources target description)
    set(TARNVOLDE_RC_NAME ${target})
    set(TARNVOLDE_RC_FILE ${target}.exe)
    set(TARNVOLDE_RC_DESCRIPTION "${description}")
    set(TARNVOLDE_RC_EXTRA "${ARGN}")
    set(TARNVOLDE_ICON ${tarnvolde_ico})
    set(rc ${tarnvolde_generated_dir}/${target}.rc)
    configure_file(${tarnvolde_windows_dir}/program.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${tarnvolde_ico})
    target_sources(${target} PRIVATE ${rc})
    add_dependencies(${target} tarnvolde_ico)
endfunction()

tarnvolde_windows_resources(tarnvolde-cli "Tarnvolde command line")
if(TARGET tarnvolde)
    set(manifest ${tarnvolde_generated_dir}/tarnvolde.manifest)
    configure_file(${tarnvolde_windows_dir}/tarnvolde.manifest ${manifest} @ONLY)
    # The toolkit's resources (cursors, bitmaps of its dialogs) without its
    # manifest: ours asks for per-monitor DPI awareness as well.
    tarnvolde_windows_resources(tarnvolde "Tarnvolde" "
#define wxUSE_NO_MANIFEST 1
#include \"wx/msw/wx.rc\"
CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${manifest}\"
")
    set_source_files_properties(${tarnvolde_generated_dir}/tarnvolde.rc PROPERTIES
        OBJECT_DEPENDS "${tarnvolde_ico};${manifest}")
endif()

# The zip: both programs without their symbols, the README for Windows users
# and the licence, both with Windows line ends.
set(tarnvolde_zip_name tarnvolde-${PROJECT_VERSION}-win64)
set(tarnvolde_zip ${PROJECT_BINARY_DIR}/${tarnvolde_zip_name}.zip)
set(tarnvolde_zip_dir ${PROJECT_BINARY_DIR}/zip)
set(tarnvolde_zip_text ${tarnvolde_generated_dir}/README.txt)
configure_file(${tarnvolde_windows_dir}/README.txt ${tarnvolde_generated_dir}/README.txt @ONLY
    NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${tarnvolde_generated_dir}/LICENSE.txt NEWLINE_STYLE CRLF)
list(APPEND tarnvolde_zip_text ${tarnvolde_generated_dir}/LICENSE.txt)
set(zip_files "")
set(zip_commands "")
foreach(program ${tarnvolde_programs})
    list(APPEND zip_files ${program}.exe)
    list(APPEND zip_commands COMMAND ${CMAKE_STRIP} -o ${tarnvolde_zip_dir}/${program}.exe
         $<TARGET_FILE:${program}>)
endforeach()
foreach(text ${tarnvolde_zip_text})
    get_filename_component(name ${text} NAME)
    list(APPEND zip_files ${name})
    list(APPEND zip_commands COMMAND ${CMAKE_COMMAND} -E copy ${text} ${tarnvolde_zip_dir}/${name})
endforeach()
add_custom_command(OUTPUT ${tarnvolde_zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${tarnvolde_zip_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tarnvolde_zip_dir}
    ${zip_commands}
    COMMAND ${CMAKE_COMMAND} -E chdir ${tarnvolde_zip_dir}
            ${CMAKE_COMMAND} -E tar cf ${tarnvolde_zip} --format=zip ${zip_files}
    DEPENDS ${tarnvolde_programs} ${tarnvolde_zip_text}
    COMMENT "Packing ${tarnvolde_zip_name}.zip")
add_custom_target(tarnvolde_zip ALL DEPENDS ${tarnvolde_zip})
