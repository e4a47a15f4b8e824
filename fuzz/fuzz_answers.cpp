// Every area's typed answer decoders (app/screens/*/*_answers.h).

#include "fuzz_areas.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    decodeAreas(readFuzzInput(data, size), false);
    return 0;
}
