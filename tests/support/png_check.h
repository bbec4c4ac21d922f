// Reading a PNG file back whole, to check that a picture a program wrote is a valid one.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tamblo_test {

struct png_picture {
    bool ok = false;
    std::string error = {};
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb = {};  // three bytes a pixel, rows top to bottom

    // Pixel as 0xRRGGBB.
    uint32_t at(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    }
};

// Decodes the whole file; ok is false, with the decoder's message, when it is no valid PNG.
inline png_picture png_read(const std::string &path)
{
    png_picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        p.error = image.message;
        return p;
    }
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
        p.error = image.message;
        png_image_free(&image);
        return p;
    }
    p.ok = true;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    return p;
}

}  // namespace tamblo_test
