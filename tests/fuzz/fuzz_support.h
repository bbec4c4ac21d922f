// What the fuzz targets share: the input as an open file, and quiet standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The bytes as a file open for reading; an empty input is an empty file.
inline std::FILE *fuzz_file(const uint8_t *data, size_t size)
{
    if (size == 0)
        return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<uint8_t *>(data), size, "rb");
}

// The readers print their findings as they go; at this rate the text only slows the search.
inline void fuzz_quiet()
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
}

// A stream for readers that print through a file of their own; opened once.
inline std::FILE *fuzz_sink()
{
    static std::FILE *sink = std::fopen("/dev/null", "w");
    return sink;
}

// Ends the run as a finding when a property does not hold.
inline void fuzz_check(bool holds)
{
    if (!holds)
        std::abort();
}
