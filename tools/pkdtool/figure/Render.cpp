#include "tools/pkdtool/figure/Render.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#if VADUVAV_HAVE_RSVG
#include <cairo-pdf.h>
#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>
#include <png.h>
#include <zlib.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <bit>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#endif

namespace pkdtool {

std::optional<FigureForm> figure_form_named(std::string_view word) {
    if (word == "svg") return FigureForm::Svg;
    if (word == "png") return FigureForm::Png;
    if (word == "pdf") return FigureForm::Pdf;
    return std::nullopt;
}

std::optional<FigureForm> figure_form_of(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    const std::size_t dot = path.rfind('.');
    // ".png" alone is a hidden file's name, not an extension.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string ext(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return figure_form_named(ext);
}

const char* figure_extension(FigureForm form) {
    switch (form) {
        case FigureForm::Png:
            return "png";
        case FigureForm::Pdf:
            return "pdf";
        case FigureForm::Svg:
            break;
    }
    return "svg";
}

int png_side(double css_pixels, int dpi) {
    return std::max(1, static_cast<int>(std::lround(css_pixels * dpi / 96.0)));
}

std::vector<std::pair<double, double>> sheet_parts(const std::vector<double>& cuts, double room) {
    std::vector<std::pair<double, double>> parts;
    for (std::size_t from = 0; from + 1 < cuts.size();) {
        std::size_t to = from + 1;
        while (to + 1 < cuts.size() && cuts[to + 1] - cuts[from] <= room) ++to;
        parts.emplace_back(cuts[from], cuts[to]);
        from = to;
    }
    return parts;
}

#if VADUVAV_HAVE_RSVG

namespace {

// librsvg's library (its ABI has kept this name since 2.0); cairo, GIO, GObject and GLib
// come with it as its own dependencies.
constexpr const char* LIBRARY = "librsvg-2.so.2";
// libpng's library (1.6), which cairo loads for its own PNG functions: with librsvg loaded
// it is loaded already.
constexpr const char* PNG_LIBRARY = "libpng16.so.16";

// The largest side of a cairo image surface.
constexpr int MAX_SIDE = 32767;
// The most pixels of a PNG: its strips are drawn and compressed one after the other, about
// a second for 30 million, whatever the input; the sample's page at 600 dpi has 41 million.
constexpr long long MAX_PIXELS = 1LL << 26;

// The functions used, typed by the headers the build found.
struct Renderer {
    decltype(&g_memory_input_stream_new_from_data) memory_stream = nullptr;
    decltype(&rsvg_handle_new_from_stream_sync) handle_from_stream = nullptr;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) size_in_pixels = nullptr;
    decltype(&rsvg_handle_render_document) render_document = nullptr;
    decltype(&g_object_unref) unref = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    decltype(&cairo_image_surface_create) image_surface = nullptr;
    decltype(&cairo_pdf_surface_create_for_stream) pdf_surface = nullptr;
    decltype(&cairo_surface_set_fallback_resolution) fallback_resolution = nullptr;
    decltype(&cairo_surface_flush) flush = nullptr;
    decltype(&cairo_image_surface_get_data) image_data = nullptr;
    decltype(&cairo_image_surface_get_stride) image_stride = nullptr;
    decltype(&cairo_set_source_rgb) source_rgb = nullptr;
    decltype(&cairo_paint) paint = nullptr;
    decltype(&cairo_set_operator) set_operator = nullptr;
    decltype(&cairo_recording_surface_create) recording_surface = nullptr;
    decltype(&cairo_set_source_surface) source_surface = nullptr;
    decltype(&cairo_surface_finish) finish = nullptr;
    decltype(&cairo_surface_status) surface_status = nullptr;
    decltype(&cairo_surface_destroy) surface_destroy = nullptr;
    decltype(&cairo_status_to_string) status_text = nullptr;
    decltype(&cairo_create) create = nullptr;
    decltype(&cairo_scale) scale = nullptr;
    decltype(&cairo_translate) translate = nullptr;
    decltype(&cairo_rectangle) rectangle = nullptr;
    decltype(&cairo_clip) clip = nullptr;
    decltype(&cairo_save) save = nullptr;
    decltype(&cairo_restore) restore = nullptr;
    decltype(&cairo_show_page) show_page = nullptr;
    decltype(&cairo_destroy) destroy = nullptr;
    decltype(&png_create_write_struct) png_create = nullptr;
    decltype(&png_create_info_struct) png_info = nullptr;
    decltype(&png_destroy_write_struct) png_destroy = nullptr;
    decltype(&png_get_error_ptr) png_error_ptr = nullptr;
    decltype(&png_get_io_ptr) png_io_ptr = nullptr;
    decltype(&png_set_write_fn) png_write_fn = nullptr;
    decltype(&png_set_IHDR) png_header = nullptr;
    decltype(&png_set_pHYs) png_resolution = nullptr;
    decltype(&png_set_filter) png_filter = nullptr;
    decltype(&png_set_compression_level) png_level = nullptr;
    decltype(&png_set_compression_strategy) png_strategy = nullptr;
    decltype(&png_set_bgr) png_bgr = nullptr;
    decltype(&png_set_filler) png_filler = nullptr;
    decltype(&png_write_info) png_start = nullptr;
    decltype(&png_write_rows) png_rows = nullptr;
    decltype(&png_write_end) png_end = nullptr;
};

template <class F>
bool take(void* lib, const char* name, F& f, std::string& missing) {
    void* p = dlsym(lib, name);
    if (!p) {
        missing = name;
        return false;
    }
    static_assert(sizeof f == sizeof p);
    std::memcpy(&f, &p, sizeof f);
    return true;
}

// The renderer, loaded on first use; nullptr (with why set) when it cannot be loaded.
const Renderer* renderer(std::string& why) {
    static std::string failure;
    static const std::optional<Renderer> loaded = []() -> std::optional<Renderer> {
        void* lib = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* e = dlerror();
            failure = std::string("PNG and PDF are rendered by librsvg, which cannot be loaded (") +
                      (e ? e : LIBRARY) + "; Debian package librsvg2-2)";
            return std::nullopt;
        }
        Renderer r;
        std::string missing;
        const bool ok =
            take(lib, "g_memory_input_stream_new_from_data", r.memory_stream, missing) &&
            take(lib, "rsvg_handle_new_from_stream_sync", r.handle_from_stream, missing) &&
            take(lib, "rsvg_handle_get_intrinsic_size_in_pixels", r.size_in_pixels, missing) &&
            take(lib, "rsvg_handle_render_document", r.render_document, missing) &&
            take(lib, "g_object_unref", r.unref, missing) &&
            take(lib, "g_error_free", r.error_free, missing) &&
            take(lib, "cairo_image_surface_create", r.image_surface, missing) &&
            take(lib, "cairo_pdf_surface_create_for_stream", r.pdf_surface, missing) &&
            take(lib, "cairo_surface_set_fallback_resolution", r.fallback_resolution, missing) &&
            take(lib, "cairo_surface_flush", r.flush, missing) &&
            take(lib, "cairo_image_surface_get_data", r.image_data, missing) &&
            take(lib, "cairo_image_surface_get_stride", r.image_stride, missing) &&
            take(lib, "cairo_set_source_rgb", r.source_rgb, missing) &&
            take(lib, "cairo_paint", r.paint, missing) &&
            take(lib, "cairo_set_operator", r.set_operator, missing) &&
            take(lib, "cairo_recording_surface_create", r.recording_surface, missing) &&
            take(lib, "cairo_set_source_surface", r.source_surface, missing) &&
            take(lib, "cairo_surface_finish", r.finish, missing) &&
            take(lib, "cairo_surface_status", r.surface_status, missing) &&
            take(lib, "cairo_surface_destroy", r.surface_destroy, missing) &&
            take(lib, "cairo_status_to_string", r.status_text, missing) &&
            take(lib, "cairo_create", r.create, missing) &&
            take(lib, "cairo_scale", r.scale, missing) &&
            take(lib, "cairo_translate", r.translate, missing) &&
            take(lib, "cairo_rectangle", r.rectangle, missing) &&
            take(lib, "cairo_clip", r.clip, missing) && take(lib, "cairo_save", r.save, missing) &&
            take(lib, "cairo_restore", r.restore, missing) &&
            take(lib, "cairo_show_page", r.show_page, missing) &&
            take(lib, "cairo_destroy", r.destroy, missing);
        if (!ok) {
            failure = std::string("PNG and PDF are rendered by librsvg 2.52 or later, and ") +
                      LIBRARY + " lacks " + missing;
            return std::nullopt;
        }
        void* png = dlopen(PNG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!png) {
            const char* e = dlerror();
            failure = std::string("PNG is written by libpng, which cannot be loaded (") +
                      (e ? e : PNG_LIBRARY) + "; Debian package libpng16-16)";
            return std::nullopt;
        }
        const bool png_ok = take(png, "png_create_write_struct", r.png_create, missing) &&
                            take(png, "png_create_info_struct", r.png_info, missing) &&
                            take(png, "png_destroy_write_struct", r.png_destroy, missing) &&
                            take(png, "png_get_error_ptr", r.png_error_ptr, missing) &&
                            take(png, "png_get_io_ptr", r.png_io_ptr, missing) &&
                            take(png, "png_set_write_fn", r.png_write_fn, missing) &&
                            take(png, "png_set_IHDR", r.png_header, missing) &&
                            take(png, "png_set_pHYs", r.png_resolution, missing) &&
                            take(png, "png_set_filter", r.png_filter, missing) &&
                            take(png, "png_set_compression_level", r.png_level, missing) &&
                            take(png, "png_set_compression_strategy", r.png_strategy, missing) &&
                            take(png, "png_set_bgr", r.png_bgr, missing) &&
                            take(png, "png_set_filler", r.png_filler, missing) &&
                            take(png, "png_write_info", r.png_start, missing) &&
                            take(png, "png_write_rows", r.png_rows, missing) &&
                            take(png, "png_write_end", r.png_end, missing);
        if (!png_ok) {
            failure = std::string(PNG_LIBRARY) + " lacks " + missing;
            return std::nullopt;
        }
        return r;
    }();
    if (!loaded) why = failure;
    return loaded ? &*loaded : nullptr;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define VADUVAV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VADUVAV_LEAK_CHECKED 1
#endif
#endif
#if VADUVAV_LEAK_CHECKED
// fontconfig, which librsvg draws text through, keeps the fonts' configuration it loads for
// the life of the process (freeing it is fontconfig's FcFini, which librsvg never calls), so
// the leak checker of the sanitizer builds is told to pass over that library.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace {

// cairo's writer: the bytes go on the end of the vector.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// What a GError says, freed.
std::string said(const Renderer& r, GError* e) {
    std::string s = e && e->message ? e->message : "no reason given";
    if (e) r.error_free(e);
    return s;
}

// The pixels of a PNG drawn at once: a strip of the picture this many pixels large (rows of
// its whole width, at least one) is drawn, handed to libpng and drawn over by the next, so a
// PNG of any size takes a strip's image (16 MiB), however tall the picture is.
constexpr long long STRIP_PIXELS = 1LL << 22;
// How the rows are compressed: each as its difference from the row above (filter Up), which
// leaves a figure's plain areas and vertical lines as runs of zeros, and those as zlib's
// runs (Z_RLE). On the largest figure this writes half as many bytes again as libpng's
// defaults (a filter chosen for each row, zlib's level 6) in a small part of their time: a
// figure is mostly flat colour, so the choice of filter saves little and costs five trials a
// row, and longer matches little more.
// One PNG being written: where its bytes go, and where libpng's error function returns to.
struct PngSink {
    std::vector<uint8_t>* out;
    std::jmp_buf back;
    const char* error = nullptr;
};

PngSink& sink_of(png_structp png, bool io) {
    std::string unused;
    const Renderer* r = renderer(unused);
    return *static_cast<PngSink*>(io ? r->png_io_ptr(png) : r->png_error_ptr(png));
}

// libpng's error function: it must not return, so it jumps back to the call that failed.
[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
    PngSink& sink = sink_of(png, false);
    sink.error = message;
    std::longjmp(sink.back, 1);  // NOLINT(cert-err52-cpp): libpng's way of failing
}

void png_warned(png_structp /*png*/, png_const_charp /*message*/) {}

void png_append(png_structp png, png_bytep data, size_t length) {
    PngSink& sink = sink_of(png, true);
    bool stored = true;
    try {
        sink.out->insert(sink.out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored) png_failed(png, "no memory for the PNG");
}

void png_flushed(png_structp /*png*/) {}

// Runs step, calls of libpng; false when libpng failed in it (its error function jumps back
// here). Nothing in step's frame or libpng's has a destructor to be skipped.
template <class Step>
bool png_call(PngSink& sink, const Step& step) {
    if (setjmp(sink.back) != 0) return false;  // NOLINT(cert-err52-cpp)
    step();
    return true;
}

// The runs of panels a picture is read in, at most, and the threads that read them.
constexpr std::size_t MOST_RUNS = 12;
constexpr std::size_t READERS = 3;

// The picture as documents that librsvg can read at the same time and that, drawn one over
// the other in order, draw what the whole does: the first is the picture up to its second
// panel (the page, its heading and the first panel); each other is a run of the following
// panels' groups (<g class="panel">, of about the same bytes a run) under the picture's root
// element, with the style sheets and definitions that come before the first panel and
// nothing else of it. A picture of fewer than two panels is one part.
std::vector<std::string> picture_parts(std::string_view svg) {
    constexpr std::string_view PANEL = "<g class=\"panel\"", END = "</svg>";
    constexpr auto npos = std::string_view::npos;
    std::vector<std::size_t> starts;
    for (std::size_t at = svg.find(PANEL); at != npos; at = svg.find(PANEL, at + PANEL.size()))
        starts.push_back(at);
    const std::size_t end = svg.rfind(END);
    const std::size_t root = svg.find("<svg");
    const std::size_t root_end = root == npos ? npos : svg.find('>', root);
    if (starts.size() < 2 || end == npos || end < starts.back() || root_end == npos ||
        root_end > starts[0])
        return {std::string(svg)};
    std::string head(svg.substr(0, root_end + 1));
    head += '\n';
    for (const auto& [open, close] : {std::pair{std::string_view("<style"), "</style>"},
                                      std::pair{std::string_view("<defs"), "</defs>"}}) {
        const std::string_view shut(close);
        for (std::size_t at = svg.find(open, root_end); at < starts[0];
             at = svg.find(open, at + open.size())) {
            const std::size_t stop = svg.find(shut, at);
            if (stop == npos || stop > starts[0]) break;
            head.append(svg.substr(at, stop + shut.size() - at));
            head += '\n';
        }
    }
    std::vector<std::string> parts;
    parts.emplace_back(svg.substr(0, starts[1])).append(END).append("\n");
    const std::size_t runs = std::min(MOST_RUNS, starts.size() - 1);
    for (std::size_t k = 1, from = starts[1]; k <= runs; ++k) {
        // The run ends at the first panel past its share of the bytes, the last at the end.
        std::size_t to = end;
        if (k < runs) {
            const auto next = std::lower_bound(starts.begin(), starts.end(),
                                               starts[1] + (end - starts[1]) * k / runs);
            to = next == starts.end() ? end : *next;
        }
        if (to <= from) continue;
        parts.push_back(head);
        parts.back().append(svg.substr(from, to - from)).append(END).append("\n");
        from = to;
    }
    return parts;
}

// The parts of a picture (picture_parts) as librsvg reads them: the first on this thread (the
// XML reader under librsvg sets itself up on its first document, not to be done by two
// threads at once), the others in order on READERS threads, each taking every READERS-th
// part, so that the first parts are drawn while the later ones are still being read (on the
// largest figure, reading is a fifth of a PDF's instructions and drawing two fifths). A part
// whose thread cannot be had is read on this thread when it is asked for.
class PictureParts {
public:
    PictureParts(const Renderer& r, std::vector<std::string> parts)
        : r_(r), parts_(std::move(parts)), read_(parts_.size()), ready_(parts_.size(), false) {
        read(0);
        if (!read_[0].doc || parts_.size() == 1) return;
        const std::size_t readers = std::min(READERS, parts_.size() - 1);
        for (std::size_t first = 1; first <= readers; ++first) {
            try {
                threads_.emplace_back([this, first, readers] {
                    for (std::size_t k = first; k < parts_.size(); k += readers) read(k);
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        // The parts of the readers that could not be started are read when asked for.
        for (std::size_t k = 1; k < parts_.size(); ++k)
            if ((k - 1) % readers >= threads_.size()) inline_.push_back(k);
    }
    ~PictureParts() { free(); }
    PictureParts(const PictureParts&) = delete;
    PictureParts& operator=(const PictureParts&) = delete;

    std::size_t size() const { return parts_.size(); }
    // Part k, once read; nullptr, with why in error, when librsvg cannot read it.
    RsvgHandle* doc(std::size_t k, std::string& error) {
        if (std::find(inline_.begin(), inline_.end(), k) != inline_.end()) {
            if (!ready_[k]) read(k);
        } else {
            std::unique_lock lock(mutex_);
            read_done_.wait(lock, [&] { return static_cast<bool>(ready_[k]); });
        }
        if (!read_[k].doc && error.empty()) {
            GError* e = std::exchange(read_[k].error, nullptr);
            error = "librsvg cannot read the picture: " + said(r_, e);
        }
        return read_[k].doc;
    }
    // Waits for the readers and frees every part.
    void free() {
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        for (Read& part : read_) {
            if (part.doc) r_.unref(part.doc);
            if (part.error) r_.error_free(part.error);
            part = {};
        }
    }

private:
    struct Read {
        RsvgHandle* doc = nullptr;
        GError* error = nullptr;
    };
    void read(std::size_t k) {
        // No limit on its size or depth.
        Read done;
        const std::string& part = parts_[k];
        GInputStream* in = r_.memory_stream(part.data(), static_cast<gssize>(part.size()), nullptr);
        done.doc =
            r_.handle_from_stream(in, nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, &done.error);
        r_.unref(in);
        const std::lock_guard lock(mutex_);
        read_[k] = done;
        ready_[k] = true;
        read_done_.notify_all();
    }

    const Renderer& r_;
    const std::vector<std::string> parts_;
    std::vector<Read> read_;
    std::vector<char> ready_;
    std::vector<std::size_t> inline_;
    std::mutex mutex_;
    std::condition_variable read_done_;
    std::vector<std::thread> threads_;
};

// Draws the picture (its parts) at pw x ph pixels into out as a PNG of dpi (its pHYs chunk
// saying so), strip by strip on white: the picture as a PNG without alpha, as the figures
// are drawn on a white page. The parts are freed here, once drawn.
bool render_png(const Renderer& r, PictureParts& parts, double w, double h, int pw, int ph, int dpi,
                std::vector<uint8_t>& out, std::string& error) {
    // librsvg draws the picture once on white, into a recording of cairo's operations; each strip
    // plays it back, and cairo passes over the operations outside the strip. librsvg's tree
    // of the picture, the most memory of a render, is freed before the first strip.
    const cairo_rectangle_t whole{0, 0, static_cast<double>(pw), static_cast<double>(ph)};
    cairo_surface_t* recording = r.recording_surface(CAIRO_CONTENT_COLOR_ALPHA, &whole);
    cairo_t* cr = r.create(recording);
    r.source_rgb(cr, 1, 1, 1);
    r.paint(cr);
    // Each side scaled to its whole pixels, so the picture fills the image.
    r.scale(cr, pw / w, ph / h);
    const RsvgRectangle viewport{0, 0, w, h};
    GError* e = nullptr;
    bool ok = true;
    for (std::size_t k = 0; ok && k < parts.size(); ++k) {
        RsvgHandle* doc = parts.doc(k, error);
        ok = doc && r.render_document(doc, cr, &viewport, &e) != FALSE;
        if (!ok && error.empty()) error = "librsvg cannot draw the picture: " + said(r, e);
    }
    r.destroy(cr);
    parts.free();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif

    const int strip = static_cast<int>(std::clamp<long long>(STRIP_PIXELS / pw, 1, ph));
    cairo_surface_t* surface = r.image_surface(CAIRO_FORMAT_RGB24, pw, strip);
    for (cairo_surface_t* made : {recording, surface}) {
        if (const cairo_status_t st = r.surface_status(made); ok && st != CAIRO_STATUS_SUCCESS) {
            ok = false;
            error = std::string("cairo cannot make the picture: ") + r.status_text(st);
        }
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(strip));
    PngSink sink{&out, {}};
    png_structp png = r.png_create(PNG_LIBPNG_VER_STRING, &sink, png_failed, png_warned);
    png_infop info = png ? r.png_info(png) : nullptr;
    if (ok && !info) error = "libpng has no memory for its state";
    ok = ok && info != nullptr;
    const auto per_metre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
    ok = ok && png_call(sink, [&] {
             r.png_write_fn(png, &sink, png_append, png_flushed);
             r.png_header(png, info, static_cast<png_uint_32>(pw), static_cast<png_uint_32>(ph), 8,
                          PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                          PNG_FILTER_TYPE_DEFAULT);
             r.png_resolution(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
             r.png_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
             r.png_level(png, 1);
             r.png_strategy(png, Z_RLE);
             r.png_start(png, info);
             // cairo's pixels are 32-bit words 0xXXRRGGBB: B, G, R, X in memory on a little-
             // endian machine; libpng drops the X and writes R, G, B.
             if constexpr (std::endian::native == std::endian::little) {
                 r.png_bgr(png);
                 r.png_filler(png, 0, PNG_FILLER_AFTER);
             } else {
                 r.png_filler(png, 0, PNG_FILLER_BEFORE);
             }
         });
    for (int top = 0; ok && top < ph; top += strip) {
        const int n = std::min(strip, ph - top);
        // The recording copied over the strip: cairo then plays it back into the strip itself,
        // not into an image of its own first.
        cr = r.create(surface);
        r.set_operator(cr, CAIRO_OPERATOR_SOURCE);
        r.source_surface(cr, recording, 0, -top);
        r.paint(cr);
        r.destroy(cr);
        r.flush(surface);
        unsigned char* data = r.image_data(surface);
        const int stride = r.image_stride(surface);
        for (int i = 0; i < n; ++i)
            rows[static_cast<std::size_t>(i)] = data + static_cast<std::ptrdiff_t>(i) * stride;
        ok = png_call(sink, [&] { r.png_rows(png, rows.data(), static_cast<png_uint_32>(n)); });
    }
    ok = ok && png_call(sink, [&] { r.png_end(png, nullptr); });
    if (!ok && error.empty())
        error = std::string("libpng cannot write the PNG: ") +
                (sink.error ? sink.error : "no reason given");
    if (png) r.png_destroy(&png, info ? &info : nullptr);
    r.surface_destroy(recording);
    r.surface_destroy(surface);
    return ok;
}

// The picture as librsvg is given it: without its <title> elements. A title is the
// document's name or an element's tooltip and is never drawn, and every flag marker has one:
// on the largest figure they are a quarter of its bytes and a third of librsvg's reading.
// Every '<' of a text or an attribute value is written as "&lt;", so "<title>" is a tag.
std::string without_titles(std::string_view svg) {
    constexpr std::string_view OPEN = "<title>", CLOSE = "</title>";
    std::string kept;
    kept.reserve(svg.size());
    std::size_t from = 0;
    for (std::size_t at = svg.find(OPEN); at != std::string_view::npos; at = svg.find(OPEN, from)) {
        const std::size_t end = svg.find(CLOSE, at + OPEN.size());
        if (end == std::string_view::npos) break;
        kept.append(svg.substr(from, at - from));
        from = end + CLOSE.size();
    }
    kept.append(svg.substr(from));
    return kept;
}

}  // namespace

bool render_figure(std::string_view svg, FigureForm form, int dpi, std::vector<uint8_t>& out,
                   std::string& error, const Pages& pages) {
    out.clear();
    if (form == FigureForm::Svg) {
        out.assign(svg.begin(), svg.end());
        return true;
    }
    const Renderer* r = renderer(error);
    if (!r) return false;

    // The picture is read without its titles, in parts; every part has the picture's size.
    PictureParts picture(*r, picture_parts(without_titles(svg)));
    RsvgHandle* first = picture.doc(0, error);
    if (!first) return false;
    gdouble w = 0, h = 0;
    if (!r->size_in_pixels(first, &w, &h) || !(w > 0) || !(h > 0)) {
        error = "the picture gives no size in pixels";
        return false;
    }

    if (form == FigureForm::Png) {
        const int pw = png_side(w, dpi), ph = png_side(h, dpi);
        std::string over;
        if (pw > MAX_SIDE || ph > MAX_SIDE)
            over = "cairo's " + std::to_string(MAX_SIDE) + " a side";
        else if (static_cast<long long>(pw) * ph > MAX_PIXELS)
            over = "the " + std::to_string(MAX_PIXELS) + " pixels plot draws";
        if (!over.empty()) {
            error = "the picture would be " + std::to_string(pw) + " x " + std::to_string(ph) +
                    " pixels at " + std::to_string(dpi) + " dpi, more than " + over +
                    ": ask for a smaller --dpi";
            return false;
        }
        const bool ok = render_png(*r, picture, w, h, pw, ph, dpi, out, error);
        if (!ok) out.clear();
        return ok;
    }

    // A PDF on sheets: the picture made smaller to the width inside the margins, when it is
    // wider, and its parts a sheet each.
    const bool sheets = pages.paper && pages.cuts.size() >= 2;
    double fit = 1;
    std::vector<std::pair<double, double>> parts = {{0, h}};
    cairo_surface_t* surface = nullptr;
    if (sheets) {
        fit = std::min(1.0, (pages.paper->width - 2 * SHEET_MARGIN) / w);
        parts = sheet_parts(pages.cuts, (pages.paper->height - 2 * SHEET_MARGIN) / fit);
        surface =
            r->pdf_surface(append, &out, pages.paper->width * 0.75, pages.paper->height * 0.75);
    } else {
        // 72 points to the inch, 96 CSS pixels.
        surface = r->pdf_surface(append, &out, w * 0.75, h * 0.75);
    }
    r->fallback_resolution(surface, dpi, dpi);
    bool ok = r->surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_t* cr = r->create(surface);
        r->scale(cr, 0.75, 0.75);
        const RsvgRectangle viewport{0, 0, w, h};
        GError* e = nullptr;
        for (std::size_t i = 0; ok && i < parts.size(); ++i) {
            const auto [top, bottom] = parts[i];
            r->save(cr);
            if (sheets) {
                r->translate(cr, SHEET_MARGIN, SHEET_MARGIN);
                r->scale(cr, fit, fit);
                r->rectangle(cr, 0, 0, w, bottom - top);
                r->clip(cr);
                r->translate(cr, 0, -top);
            }
            for (std::size_t k = 0; ok && k < picture.size(); ++k) {
                RsvgHandle* doc = picture.doc(k, error);
                ok = doc && r->render_document(doc, cr, &viewport, &e) != FALSE;
            }
            r->restore(cr);
            if (sheets) r->show_page(cr);
        }
        r->destroy(cr);
        if (!ok && error.empty()) error = "librsvg cannot draw the picture: " + said(*r, e);
    }
    // A PDF is complete once its surface is finished.
    r->finish(surface);
    if (const cairo_status_t st = r->surface_status(surface); ok && st != CAIRO_STATUS_SUCCESS) {
        ok = false;
        error = std::string("cairo cannot make the picture: ") + r->status_text(st);
    }
    r->surface_destroy(surface);
    if (!ok) out.clear();
    return ok;
}

#else

bool render_figure(std::string_view svg, FigureForm form, int /*dpi*/, std::vector<uint8_t>& out,
                   std::string& error, const Pages& /*pages*/) {
    out.clear();
    if (form == FigureForm::Svg) {
        out.assign(svg.begin(), svg.end());
        return true;
    }
    error = "this pkdtool was built without librsvg, so it writes no PNG or PDF (SVG it does)";
    return false;
}

#endif

}  // namespace pkdtool
