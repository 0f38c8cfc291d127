#include "print/pdf_sheets.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <memory>

#include "platform/ground/cp437.h"
#include "platform/ground/failure.h"

namespace kartei {
namespace {

constexpr double kPointsPerInch = 72;
constexpr double kLinePoints = kPointsPerInch / kLinesPerInch;
// The font's size, at which its characters are a tenth of an inch apart,
// as a printer's pica type; and where the baseline stands below a line's top,
// so that the box characters, which take the font's whole height, reach
// just as far into the lines above and below.
constexpr double kFontPoints = 12;
constexpr double kBaselinePoints = 9.5;

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

void freeLayout(PangoLayout* layout) { g_object_unref(layout); }
using OwnedLayout = Owned<PangoLayout, freeLayout>;
void freeContext(PangoContext* context) { g_object_unref(context); }

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string utf8Of(const std::string& codes) {
  std::string text;
  for (const char code : codes) text += cp437Utf8(static_cast<std::uint8_t>(code));
  return text;
}

Owned<PangoFontDescription, pango_font_description_free> fontFor(const PrintStyle& style) {
  Owned<PangoFontDescription, pango_font_description_free> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), kPrinterFont);
  pango_font_description_set_size(font.get(), static_cast<int>(kFontPoints * PANGO_SCALE));
  pango_font_description_set_weight(font.get(),
                                    style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  return font;
}

// A pango context whose glyphs stand where the font's outlines put them:
// sizes in the sheet's points, positions neither rounded nor hinted, so that a stretched run is
// exactly as wide as its characters' pitches.
Owned<PangoContext, freeContext> unroundedContext(cairo_t* cr) {
  Owned<PangoContext, freeContext> context(pango_cairo_create_context(cr));
  // A point of the font is a point of the sheet (pango's default is 96 dots
  // an inch).
  pango_cairo_context_set_resolution(context.get(), kPointsPerInch);
  pango_context_set_round_glyph_positions(context.get(), FALSE);
  Owned<cairo_font_options_t, cairo_font_options_destroy> options(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context.get(), options.get());
  return context;
}

// Draws one run: laid out by pango, then stretched across so that each
// character takes exactly its pitch.
void drawRun(cairo_t* cr, PangoContext* context, const GlyphRun& run, double left, double top) {
  cairo_save(cr);
  OwnedLayout layout(pango_layout_new(context));
  const auto font = fontFor(run.style);
  pango_layout_set_font_description(layout.get(), font.get());
  const std::string text = utf8Of(run.codes);
  pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
  if (run.style.underline) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout.get(), attributes);
    pango_attr_list_unref(attributes);
  }
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  const double naturalWidth = static_cast<double>(logical.width) / PANGO_SCALE;
  const double wantedWidth = static_cast<double>(run.codes.size()) * run.pitch * kPointsPerInch;
  const double baseline =
      static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;

  cairo_translate(cr, left + run.left * kPointsPerInch,
                  top + (run.line - 1) * kLinePoints + kBaselinePoints - baseline);
  // The layout is not told of the stretch: its glyphs keep their places
  // relative to each other and are stretched with them.
  if (naturalWidth > 0) cairo_scale(cr, wantedWidth / naturalWidth, 1);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
}

}  // namespace

void checkPrinterFont() {
  Owned<FcPattern, FcPatternDestroy> pattern(
      FcNameParse(reinterpret_cast<const FcChar8*>(kPrinterFont)));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Owned<FcPattern, FcPatternDestroy> match(FcFontMatch(nullptr, pattern.get(), &result));
  FcChar8* family = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
      std::string(reinterpret_cast<const char*>(family)) != kPrinterFont) {
    failWithDetail(FailureKind::DeviceFault,
                   std::string("printer: the font ") + kPrinterFont +
                       " is not installed (Debian package fonts-dejavu-core)");
  }
}

std::string pdfOfSheets(const std::vector<Sheet>& sheets, Paper paper, const std::string& title) {
  const SheetSize size = sheetSize(paper);
  const double width = size.width * kPointsPerInch;
  const double height = size.height * kPointsPerInch;
  const double left = (width - kPrintableWidth * kPointsPerInch) / 2;
  const double top = (height - kSheetLines * kLinePoints) / 2;

  std::string pdf;
  Owned<cairo_surface_t, cairo_surface_destroy> surface(
      cairo_pdf_surface_create_for_stream(appendToString, &pdf, width, height));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  Owned<cairo_t, cairo_destroy> cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  const auto context = unroundedContext(cr.get());
  for (const Sheet& sheet : sheets) {
    for (const GlyphRun& run : sheet.runs) drawRun(cr.get(), context.get(), run, left, top);
    cairo_show_page(cr.get());
  }
  cr.reset();
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    failWithDetail(FailureKind::DeviceFault,
                   std::string("printer: the sheets could not be drawn: ") +
                       cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  return pdf;
}

}  // namespace kartei
