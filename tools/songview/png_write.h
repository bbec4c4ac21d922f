// Writing an RGB picture as a PNG file.
#pragma once

#include "roll.h"

#include <cstdio>

// Writes the picture to an open file as an 8-bit RGB PNG and closes the file.
// Returns 0, or the system error number of the first failed write, flush or close
// (EIO when the PNG encoder fails by itself).
int png_rows_write(std::FILE *f, const roll_image &image);
