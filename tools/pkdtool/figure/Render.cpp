#include "tools/pkdtool/figure/Render.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>

#if VADUVAV_HAVE_RSVG
#include <cairo-pdf.h>
#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>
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

namespace {

// The CRC of PNG chunks (ISO 3309, the polynomial 0xEDB88320 reflected).
uint32_t png_crc(const uint8_t* p, std::size_t n) {
    static const auto TABLE = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < n; ++i) c = TABLE[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

void put_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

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

bool put_png_resolution(std::vector<uint8_t>& png, int dpi) {
    // The signature (8 bytes), then the header chunk: length 13, "IHDR", 13 bytes, its CRC.
    constexpr std::size_t AFTER_HEADER = 8 + 4 + 4 + 13 + 4;
    static constexpr uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < AFTER_HEADER ||
        !std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), png.begin()) ||
        std::memcmp(&png[12], "IHDR", 4) != 0)
        return false;
    // Pixels per metre on both axes, the unit byte 1 (the metre).
    std::array<uint8_t, 4 + 4 + 9 + 4> chunk{};
    put_be32(&chunk[0], 9);
    std::memcpy(&chunk[4], "pHYs", 4);
    const auto per_metre = static_cast<uint32_t>(std::lround(dpi / 0.0254));
    put_be32(&chunk[8], per_metre);
    put_be32(&chunk[12], per_metre);
    chunk[16] = 1;
    put_be32(&chunk[17], png_crc(&chunk[4], 4 + 9));
    png.insert(png.begin() + AFTER_HEADER, chunk.begin(), chunk.end());
    return true;
}

#if VADUVAV_HAVE_RSVG

namespace {

// librsvg's library (its ABI has kept this name since 2.0); cairo, GIO, GObject and GLib
// come with it as its own dependencies.
constexpr const char* LIBRARY = "librsvg-2.so.2";

// The largest side of a cairo image surface.
constexpr int MAX_SIDE = 32767;
// The most pixels of a PNG: its image takes four bytes a pixel (256 MiB at this count) while
// it is drawn, whatever the input; the sample's page at 600 dpi has 41 million.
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
    decltype(&cairo_surface_write_to_png_stream) write_png = nullptr;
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
            take(lib, "cairo_surface_write_to_png_stream", r.write_png, missing) &&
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

    // The picture is read where it lies; no limit on its size or depth.
    GInputStream* in = r->memory_stream(svg.data(), static_cast<gssize>(svg.size()), nullptr);
    GError* e = nullptr;
    RsvgHandle* doc = r->handle_from_stream(in, nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, &e);
    r->unref(in);
    if (!doc) {
        error = "librsvg cannot read the picture: " + said(*r, e);
        return false;
    }
    gdouble w = 0, h = 0;
    if (!r->size_in_pixels(doc, &w, &h) || !(w > 0) || !(h > 0)) {
        r->unref(doc);
        error = "the picture gives no size in pixels";
        return false;
    }

    cairo_surface_t* surface = nullptr;
    double sx = 0, sy = 0;
    // A PDF on sheets: the picture made smaller to the width inside the margins, when it is
    // wider, and its parts a sheet each.
    const bool sheets = form == FigureForm::Pdf && pages.paper && pages.cuts.size() >= 2;
    double fit = 1;
    std::vector<std::pair<double, double>> parts = {{0, h}};
    if (sheets) {
        fit = std::min(1.0, (pages.paper->width - 2 * SHEET_MARGIN) / w);
        parts = sheet_parts(pages.cuts, (pages.paper->height - 2 * SHEET_MARGIN) / fit);
    }
    if (form == FigureForm::Png) {
        const int pw = png_side(w, dpi), ph = png_side(h, dpi);
        std::string over;
        if (pw > MAX_SIDE || ph > MAX_SIDE)
            over = "cairo's " + std::to_string(MAX_SIDE) + " a side";
        else if (static_cast<long long>(pw) * ph > MAX_PIXELS)
            over = "the " + std::to_string(MAX_PIXELS) + " pixels plot draws";
        if (!over.empty()) {
            r->unref(doc);
            error = "the picture would be " + std::to_string(pw) + " x " + std::to_string(ph) +
                    " pixels at " + std::to_string(dpi) + " dpi, more than " + over +
                    ": ask for a smaller --dpi";
            return false;
        }
        surface = r->image_surface(CAIRO_FORMAT_ARGB32, pw, ph);
        // Each side scaled to its whole pixels, so the picture fills the image.
        sx = pw / w;
        sy = ph / h;
    } else if (sheets) {
        surface =
            r->pdf_surface(append, &out, pages.paper->width * 0.75, pages.paper->height * 0.75);
        r->fallback_resolution(surface, dpi, dpi);
        sx = sy = 0.75;
    } else {
        // 72 points to the inch, 96 CSS pixels.
        surface = r->pdf_surface(append, &out, w * 0.75, h * 0.75);
        r->fallback_resolution(surface, dpi, dpi);
        sx = sy = 0.75;
    }
    bool ok = r->surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_t* cr = r->create(surface);
        r->scale(cr, sx, sy);
        const RsvgRectangle viewport{0, 0, w, h};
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
            ok = r->render_document(doc, cr, &viewport, &e) != FALSE;
            r->restore(cr);
            if (sheets) r->show_page(cr);
        }
        r->destroy(cr);
        if (!ok) error = "librsvg cannot draw the picture: " + said(*r, e);
    }
    if (ok && form == FigureForm::Png) {
        const cairo_status_t st = r->write_png(surface, append, &out);
        ok = st == CAIRO_STATUS_SUCCESS && put_png_resolution(out, dpi);
        if (!ok)
            error = std::string("cairo cannot write the PNG: ") +
                    (st == CAIRO_STATUS_SUCCESS ? "no PNG header" : r->status_text(st));
    }
    // A PDF is complete once its surface is finished.
    r->finish(surface);
    if (const cairo_status_t st = r->surface_status(surface); ok && st != CAIRO_STATUS_SUCCESS) {
        ok = false;
        error = std::string("cairo cannot make the picture: ") + r->status_text(st);
    }
    r->surface_destroy(surface);
    r->unref(doc);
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
