# TVJOIN, assembled when the split library is built and embedded in it as
# the C++ source tvjoin_program.cpp (TVJOIN_PROGRAM, TVJOIN_PROGRAM_SIZE),
# so that split can put it onto the first disk of a set. ca65 and ld65 run
# on the build machine, also when cross-building for Windows.
find_program(TARNVOLDE_CA65 ca65)
find_program(TARNVOLDE_LD65 ld65)
if(NOT TARNVOLDE_CA65 OR NOT TARNVOLDE_LD65)
    message(FATAL_ERROR "ca65 and ld65 (Debian package cc65) assemble TVJOIN, the target's joiner")
endif()

set(tvjoin_dir ${CMAKE_CURRENT_LIST_DIR})
set(tvjoin_build ${CMAKE_CURRENT_BINARY_DIR}/tvjoin)
set(tvjoin_program_source ${CMAKE_CURRENT_BINARY_DIR}/tvjoin_program.cpp)
file(GLOB tvjoin_sources CONFIGURE_DEPENDS ${tvjoin_dir}/*.s ${tvjoin_dir}/*.inc ${tvjoin_dir}/tvjoin.cfg)
add_custom_command(OUTPUT ${tvjoin_build}/tvjoin.prg
    COMMAND ${tvjoin_dir}/build ${tvjoin_build}
    DEPENDS ${tvjoin_sources} ${tvjoin_dir}/build
        ${tvjoin_dir}/../decrunch_stream.s ${tvjoin_dir}/../decrunch_stream_pages.s
        ${tvjoin_dir}/../decrunch_codes.inc ${tvjoin_dir}/../decrunch_classes.inc
        ${tvjoin_dir}/../decrunch_bits.inc ${tvjoin_dir}/../decrunch_lengths.inc
        ${tvjoin_dir}/../decrunch_reads.inc
    COMMENT "Assembling TVJOIN, the target's joiner")
add_custom_command(OUTPUT ${tvjoin_program_source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${tvjoin_build}/tvjoin.prg -DOUTPUT=${tvjoin_program_source}
        -P ${tvjoin_dir}/embed.cmake
    DEPENDS ${tvjoin_build}/tvjoin.prg ${tvjoin_dir}/embed.cmake
    COMMENT "Embedding TVJOIN")
