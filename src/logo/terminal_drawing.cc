#include "logo/terminal_drawing.h"

#include <chafa.h>

namespace rotela::logo {

std::string terminalDrawing(const RgbImage& picture, int columns, int rows) {
  ChafaTermDb* db = chafa_term_db_get_default();
  gchar** environment = g_get_environ();
  ChafaTermInfo* term = chafa_term_db_detect(db, environment);
  g_strfreev(environment);

  ChafaPixelMode pixels = CHAFA_PIXEL_MODE_SYMBOLS;
  if (chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    pixels = CHAFA_PIXEL_MODE_KITTY;
  } else if (chafa_term_info_have_seq(term, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    pixels = CHAFA_PIXEL_MODE_SIXELS;
  }
  // Cells are about twice as tall as wide; chafa keeps the aspect within the box.
  gint width = columns, height = rows;
  chafa_calc_canvas_geometry(picture.width, picture.height, &width, &height, 0.5f, FALSE, FALSE);

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, width, height);
  chafa_canvas_config_set_pixel_mode(config, pixels);
  chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
  chafa_canvas_config_set_symbol_map(config, symbols);

  ChafaCanvas* canvas = chafa_canvas_new(config);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, picture.rgb.data(), picture.width, picture.height,
                               picture.width * 3);
  GString* text = chafa_canvas_print(canvas, term);
  std::string out(text->str, text->len);
  out += "\n";
  g_string_free(text, TRUE);
  chafa_canvas_unref(canvas);
  chafa_symbol_map_unref(symbols);
  chafa_canvas_config_unref(config);
  chafa_term_info_unref(term);
  return out;
}

}  // namespace rotela::logo
