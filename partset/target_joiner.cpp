#include "target_joiner.h"

#include <cassert>
#include <cstddef>
#include <cstring>

// The program as the build assembled it (tvjoin_program.cpp).
extern const uint8_t TVJOIN_PROGRAM[];
extern const size_t TVJOIN_PROGRAM_SIZE;

const char* const TARGET_JOINER_NAME = "TVJOIN";

namespace {

// The preset block at $0810, just after the BASIC line (target/joiner/main.s):
// a signature, then the base name, the part count and the output name.
enum {
    PRESET_OFFSET = 2 + 0x0810 - 0x0801,  // behind the load address
    SIGNATURE_SIZE = 4,
    BASE_MAX = 13,
    OUTPUT_MAX = 16,
    BASE_AT = PRESET_OFFSET + SIGNATURE_SIZE,  // length, then the name
    COUNT_AT = BASE_AT + 1 + BASE_MAX,
    OUTPUT_AT = COUNT_AT + 1,  // length, then the name
    PRESET_END = OUTPUT_AT + 1 + OUTPUT_MAX,
};
const char SIGNATURE[] = "TVJ1";

void put_name(std::vector<uint8_t>* program, size_t at, const std::string& name, size_t most)
{
    const size_t length = name.size() < most ? name.size() : most;
    (*program)[at] = static_cast<uint8_t>(length);
    memcpy(program->data() + at + 1, name.data(), length);
}

}  // namespace

std::vector<uint8_t> target_joiner_program(const std::string& base, uint32_t part_count,
                                           const std::string& output)
{
    std::vector<uint8_t> program(TVJOIN_PROGRAM, TVJOIN_PROGRAM + TVJOIN_PROGRAM_SIZE);
    assert(program.size() >= PRESET_END &&
           memcmp(program.data() + PRESET_OFFSET, SIGNATURE, SIGNATURE_SIZE) == 0);
    put_name(&program, BASE_AT, base, BASE_MAX);
    program[COUNT_AT] = static_cast<uint8_t>(part_count);
    put_name(&program, OUTPUT_AT, output, OUTPUT_MAX);
    return program;
}
