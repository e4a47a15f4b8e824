// libFuzzer's custom mutator: every other call one of fuzz_mutate.h's mutations, which
// swap JSON values for values of other types far sooner than byte-level mutations do;
// otherwise libFuzzer's own mutations.

#include "fuzz_mutate.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t *data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t *data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    FuzzRandom random(seed);
    if (random() % 2 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray output = mutated({input}, random);
    if (output.isEmpty() || std::size_t(output.size()) > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, output.constData(), std::size_t(output.size()));
    return std::size_t(output.size());
}
