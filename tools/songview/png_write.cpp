/*
 * Encodes a picture with libpng, sending its bytes through callbacks to a stdio file. A failed
 * callback stores the error number in the shared sink and raises a libpng error, which jumps back
 * into png_rows_write to free the encoder, close the file and return that number. Without a jump,
 * the final flush and close are checked too.
 */
#include "png_write.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>

namespace {

// Where the encoder's bytes go, and the first failure on the way.
struct png_sink {
    std::FILE *f;
    // Volatile because it changes between setjmp and longjmp; an ordinary local could hold an
    // indeterminate value after the jump.
    volatile int err;
};

void sink_write(png_structp png, png_bytep data, size_t len)
{
    auto *sink = static_cast<png_sink *>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, len, sink->f) < len) {
        sink->err = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

void sink_flush(png_structp png)
{
    auto *sink = static_cast<png_sink *>(png_get_io_ptr(png));
    errno = 0;
    if (std::fflush(sink->f) != 0) {
        sink->err = errno ? errno : EIO;
        png_error(png, "flush failed");
    }
}

// The encoder's own messages are not the tool's; a failure is reported by its error number.
void encoder_error(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void encoder_warning(png_structp, png_const_charp) {}

}  // namespace

int png_rows_write(std::FILE *f, const roll_image &image)
{
    png_sink sink{f, 0};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, encoder_error, encoder_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return ENOMEM;
    }
    // Has to precede the calls below, which can jump here. png and info are set earlier and not
    // changed since, so both are still valid for the clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return sink.err ? sink.err : EIO;
    }
    png_set_write_fn(png, &sink, sink_write, sink_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgb.data() + static_cast<size_t>(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);

    errno = 0;
    int err = 0;
    if (std::fflush(f) != 0 || std::ferror(f))
        err = errno ? errno : EIO;
    // The close stands first in the condition so that it runs even after a failed flush, whose
    // error is kept.
    if (std::fclose(f) != 0 && err == 0)
        err = errno ? errno : EIO;
    return err;
}
