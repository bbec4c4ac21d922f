#include "png_write.h"

// The encoder is one packaged header, the same code on every system, so a picture is the same
// bytes wherever it is written. Its implementation is compiled here alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cerrno>

namespace {

// Where the encoder's bytes go, and the first failure on the way.
struct png_sink {
    std::FILE *f;
    int err;
};

void sink_write(void *context, void *data, int len)
{
    auto *sink = static_cast<png_sink *>(context);
    if (sink->err || len <= 0)
        return;
    errno = 0;
    if (std::fwrite(data, 1, static_cast<size_t>(len), sink->f) < static_cast<size_t>(len))
        sink->err = errno ? errno : EIO;
}

}  // namespace

int png_rows_write(std::FILE *f, const roll_image &image)
{
    png_sink sink{f, 0};
    const int stride = image.width * 3;
    // The encoder builds the whole file in memory first: it fails only when that memory is refused.
    if (!stbi_write_png_to_func(sink_write, &sink, image.width, image.height, 3, image.rgb.data(), stride)) {
        std::fclose(f);
        return ENOMEM;
    }
    errno = 0;
    int err = sink.err;
    if (err == 0 && (std::fflush(f) != 0 || std::ferror(f)))
        err = errno ? errno : EIO;
    if (std::fclose(f) != 0 && err == 0)
        err = errno ? errno : EIO;
    return err;
}
