/*
 * Turns a picture into the text that makes a terminal show it. The environment entries go to
 * chafa's terminal database, the sequences it reports are matched against two tables to choose
 * graphics and colours, and that choice sets up a chafa canvas whose printed form is returned.
 * terminalMode stops at the choice and terminalDrawing goes on from it; both use detect and
 * modeOf, so they agree for the same environment. Nothing is printed here and nothing is kept
 * between calls.
 */
#include "logo/terminal_drawing.h"

#include <chafa.h>

#include <memory>
#include <string_view>

namespace rotela::logo {
namespace {

// The release function is part of the type, so the deleter has no state and needs no argument when
// a TermInfo is made. A TermInfo owns one reference and drops it at the end of its scope.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using TermInfo = std::unique_ptr<ChafaTermInfo, Freer<ChafaTermInfo, chafa_term_info_unref>>;

// From the richest down: the first whose sequence the terminal has.
template <typename T>
struct SeqRow {
  ChafaTermSeq seq;
  T offered;
};
// The order decides: a terminal with both kitty and sixel sequences gets kitty.
constexpr SeqRow<TerminalGraphics> kGraphics[] = {
    {CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1, TerminalGraphics::kitty},
    {CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE, TerminalGraphics::iterm2},
    {CHAFA_TERM_SEQ_BEGIN_SIXELS, TerminalGraphics::sixels},
};
// indexed_16_8 has no row because no sequence tells it from indexed_16; modeOf sets it by the
// terminal's name.
constexpr SeqRow<TerminalColours> kColours[] = {
    {CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT, TerminalColours::truecolor},
    {CHAFA_TERM_SEQ_SET_COLOR_FGBG_256, TerminalColours::indexed_240},
    {CHAFA_TERM_SEQ_SET_COLOR_FGBG_16, TerminalColours::indexed_16},
    {CHAFA_TERM_SEQ_SET_COLOR_FGBG_8, TerminalColours::indexed_8},
};

template <typename T, std::size_t N>
T richest(const ChafaTermInfo* term, const SeqRow<T> (&rows)[N], T none) {
  for (const SeqRow<T>& row : rows) {
    if (chafa_term_info_have_seq(term, row.seq)) return row.offered;
  }
  return none;
}

// The '=' must follow the name directly, so "TERM" does not match "TERMINAL=x". The first match
// wins, and a missing entry and an empty value both give an empty view. The view points into
// `environment`, which must outlive it.
std::string_view valueOf(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment) {
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return std::string_view(entry).substr(name.size() + 1);
    }
  }
  return {};
}

ChafaCanvasMode canvasMode(TerminalColours colours) {
  switch (colours) {
    case TerminalColours::truecolor: return CHAFA_CANVAS_MODE_TRUECOLOR;
    // The first 16 of 256 are the user's theme, so their colours are unknown.
    case TerminalColours::indexed_240: return CHAFA_CANVAS_MODE_INDEXED_240;
    case TerminalColours::indexed_16: return CHAFA_CANVAS_MODE_INDEXED_16;
    case TerminalColours::indexed_16_8: return CHAFA_CANVAS_MODE_INDEXED_16_8;
    case TerminalColours::indexed_8: return CHAFA_CANVAS_MODE_INDEXED_8;
    case TerminalColours::none: break;
  }
  // Without colours, chafa draws with the terminal's default foreground and background, plain or
  // swapped.
  return CHAFA_CANVAS_MODE_FGBG_BGFG;
}

ChafaPixelMode pixelMode(TerminalGraphics graphics) {
  switch (graphics) {
    case TerminalGraphics::sixels: return CHAFA_PIXEL_MODE_SIXELS;
    case TerminalGraphics::kitty: return CHAFA_PIXEL_MODE_KITTY;
    case TerminalGraphics::iterm2: return CHAFA_PIXEL_MODE_ITERM2;
    case TerminalGraphics::symbols: break;
  }
  // No graphics sequence was found, so the picture is built from characters.
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

// chafa wants an array like `environ`, ended by a null pointer. The pointers borrow the strings of
// `environment`, which stay in place during the call; the cast is there because the parameter is
// not const.
TermInfo detect(const std::vector<std::string>& environment) {
  std::vector<gchar*> entries;
  for (const std::string& entry : environment) entries.push_back(const_cast<gchar*>(entry.c_str()));
  entries.push_back(nullptr);
  return TermInfo(chafa_term_db_detect(chafa_term_db_get_default(), entries.data()));
}

TerminalMode modeOf(const ChafaTermInfo* term, const std::vector<std::string>& environment) {
  TerminalMode mode;
  mode.graphics = richest(term, kGraphics, TerminalGraphics::symbols);
  mode.colours = richest(term, kColours, TerminalColours::none);
  // The Linux console shows codes 100 to 107 behind the text as 40 to 47.
  if (mode.colours == TerminalColours::indexed_16 &&
      valueOf(environment, "TERM").starts_with("linux")) {
    mode.colours = TerminalColours::indexed_16_8;
  }
  return mode;
}

}  // namespace

TerminalMode terminalMode(const std::vector<std::string>& environment) {
  // The temporary TermInfo lives until the end of this statement, so the pointer is valid while
  // modeOf runs.
  return modeOf(detect(environment).get(), environment);
}

std::string terminalDrawing(const RgbImage& picture, const TerminalBox& box,
                            const std::vector<std::string>& environment) {
  const TermInfo term = detect(environment);
  const TerminalMode mode = modeOf(term.get(), environment);
  // Cells are about twice as tall as wide, unless the terminal says otherwise;
  // chafa keeps the aspect within the box.
  const float cell_aspect = box.cell_width_px > 0 && box.cell_height_px > 0
                                ? static_cast<float>(box.cell_width_px) / box.cell_height_px
                                : 0.5f;
  // These go in as the limits and come back as the canvas size. With cells half as wide as tall, a
  // 640x480 picture needs about 2.67 columns a row, so a box of 80 by 23 gives about 61 by 23. The
  // two FALSE arguments turn off enlarging and stretching.
  gint width = box.columns, height = box.rows;
  chafa_calc_canvas_geometry(picture.width, picture.height, &width, &height, cell_aspect, FALSE,
                             FALSE);

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, width, height);
  // Set only when both sizes are known; otherwise chafa keeps its own default cell size.
  if (box.cell_width_px > 0 && box.cell_height_px > 0) {
    chafa_canvas_config_set_cell_geometry(config, box.cell_width_px, box.cell_height_px);
  }
  chafa_canvas_config_set_pixel_mode(config, pixelMode(mode.graphics));
  chafa_canvas_config_set_canvas_mode(config, canvasMode(mode.colours));
  // A new map is empty, so the canvas can use only the symbols added by the tags below.
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  // The console's own font has only the half blocks of the block elements.
  const auto tags = mode.colours == TerminalColours::indexed_16_8
                        ? CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_SPACE
                        : CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE;
  chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(tags));
  chafa_canvas_config_set_symbol_map(config, symbols);

  ChafaCanvas* canvas = chafa_canvas_new(config);
  // The rows lie one after another without padding, 3 bytes a pixel: 1920 bytes a row at a width
  // of 640. `rgb` must hold `height` such rows.
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, picture.rgb.data(), picture.width,
                               picture.height, picture.width * 3);
  GString* text = chafa_canvas_print(canvas, term.get());
  // The text is copied by its length before the GString is freed; TRUE frees its characters too.
  std::string out(text->str, text->len);
  out += "\n";
  g_string_free(text, TRUE);
  chafa_canvas_unref(canvas);
  chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);
  return out;
}

}  // namespace rotela::logo
