/*
 * Builds the GTK progress window and applies each setter call to it. The constructor puts the
 * version label, minimise button, bar and caption in a fixed container over a rounded body that
 * DrawBody paints, and wires the toolkit's signals. Every setter returns at once when window_ is
 * null, which WindowGone sets after the toolkit destroys the window. SetSection and SetProgress
 * also show a hidden window, and all setters but SetVersion then run pending events so the window
 * keeps repainting between calls.
 */
#include "progressbar/progress_window.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "progressbar/display_text.h"

namespace qvspbar {

namespace {

constexpr int kWidth = 362;
constexpr int kHeight = 65;
constexpr double kCornerRadius = 8.0;
// Bounds one ProcessPendingEvents call; events past the cap wait for the next call.
constexpr int kMostEventsPerCall = 500;
// Also the id selector in every kStyle rule; renaming one without the other drops the styling.
constexpr const char* kWindowName = "kovra-progress";

// Every rule is scoped to the window, so a host that shows GTK windows of its
// own keeps its look. The colours are fixed because the body is always white.
constexpr const char* kStyle = R"css(
#kovra-progress { background-color: transparent; }
#kovra-progress #info { color: #c0c0c0; font: bold 11px monospace; }
#kovra-progress #caption { color: #000000; font: 11px monospace; }
#kovra-progress progressbar { padding: 0; margin: 0; min-height: 0; min-width: 0; }
#kovra-progress progressbar trough {
  min-height: 15px; min-width: 0; margin: 0; padding: 0;
  border: 1px solid #7a7a7a; border-radius: 0; background-color: #e6e6e6; background-image: none;
}
#kovra-progress progressbar progress {
  min-height: 15px; min-width: 0; margin: 0;
  border: none; border-radius: 0; background-color: #1e5fcc; background-image: none; box-shadow: none;
}
#kovra-progress button#minimise {
  min-height: 0; min-width: 0; padding: 0; margin: 0;
  border: none; border-radius: 2px; box-shadow: none; background: none;
}
#kovra-progress button#minimise:hover { background-color: #dcdcdc; }
)css";

// One closed sub-path of four quarter arcs of radius kCornerRadius, clockwise from the top-right
// corner, joined by straight edges.
void RoundedBody(cairo_t* cr, double x, double y, double width, double height) {
  const double r = kCornerRadius;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + width - r, y + height - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + height - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

gboolean DrawBody(GtkWidget*, cairo_t* cr, gpointer) {
  // The window is transparent but for the body; the children draw on top.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // Half-pixel offsets keep the 1-pixel outline sharp: it runs from 0.5 to 361.5 across and 0.5 to
  // 64.5 down.
  RoundedBody(cr, 0.5, 0.5, kWidth - 1, kHeight - 1);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // Preserve keeps the path so the same outline is stroked in black next.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // FALSE lets the window's own draw handler run afterwards and paint the children over the body.
  return FALSE;
}

// Without a compositor an RGBA window's transparent pixels show as black, so
// the window is cut to the body's outline instead.
void FitShapeToScreen(GtkWidget* window) {
  if (gdk_screen_is_composited(gtk_widget_get_screen(window))) {
    gtk_widget_shape_combine_region(window, nullptr);
    return;
  }
  // One bit per pixel: the filled body becomes the region the window keeps, and everything outside
  // it is cut away.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, kWidth, kHeight);
  cairo_t* cr = cairo_create(mask);
  RoundedBody(cr, 0, 0, kWidth, kHeight);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
  gtk_widget_shape_combine_region(window, region);
  cairo_region_destroy(region);
  cairo_surface_destroy(mask);
}

void CompositingChanged(GdkScreen*, gpointer window) { FitShapeToScreen(GTK_WIDGET(window)); }

gboolean DrawMinimiseGlyph(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
  cairo_rectangle(cr, 3, 8, 7, 2);
  cairo_fill(cr);
  return FALSE;
}

void Minimise(GtkButton*, gpointer window) {
  gtk_window_iconify(GTK_WINDOW(window));
  // Lets the iconify request reach the window manager without waiting for the next setter call.
  ProcessPendingEvents();
}

// A request to close the window (a key press or the window manager) would end
// the window under the caller's feet; it minimises instead.
gboolean RefuseClose(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_window_iconify(GTK_WINDOW(window));
  // TRUE stops the default handler, which would destroy the window.
  return TRUE;
}

// Clears window_ so every setter turns into a no-op once the toolkit has destroyed the window.
void WindowGone(GtkWidget*, gpointer owner) { static_cast<ProgressWindow*>(owner)->Forget(); }

GtkWidget* FixedWidthLabel(const char* name, const char* text, int width) {
  GtkWidget* label = gtk_label_new(text);
  gtk_widget_set_name(label, name);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  // Long texts end in an ellipsis instead of widening the window.
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  // A one-character natural width keeps long text from widening the label; the size request fixes
  // the width and the ellipsis cuts the rest.
  gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
  gtk_widget_set_size_request(label, width, -1);
  return label;
}

void AddStyle(GtkWidget* window) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
  // Screen-wide, hence kStyle's scoping to kWindowName; the screen holds its own reference, so the
  // unref below drops only this one.
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

void ProcessPendingEvents() {
  // Non-blocking iterations: the loop ends as soon as nothing is pending or after
  // kMostEventsPerCall events.
  for (int handled = 0; handled < kMostEventsPerCall && gtk_events_pending(); ++handled) gtk_main_iteration_do(FALSE);
}

ProgressWindow::ProgressWindow() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = window;
  gtk_widget_set_name(window, kWindowName);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // Showing the window must not take the keyboard from what the user is doing.
  gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
  GdkScreen* screen = gtk_widget_get_screen(window);
  // An RGBA visual is what lets DrawBody's transparent pixels show through; when the screen offers
  // none, the default visual stays.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
  AddStyle(window);
  FitShapeToScreen(window);
  // Tied to the window's lifetime, so the screen, which outlives the window, never calls back into
  // a freed one.
  g_signal_connect_object(screen, "composited-changed", G_CALLBACK(CompositingChanged), window,
                         static_cast<GConnectFlags>(0));
  g_signal_connect(window, "draw", G_CALLBACK(DrawBody), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(RefuseClose), nullptr);
  // Passes this raw; the destructor disconnects it before destroying the window.
  g_signal_connect(window, "destroy", G_CALLBACK(WindowGone), this);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, kWidth, kHeight);
  gtk_container_add(GTK_CONTAINER(window), fixed);

  // 326 pixels from x 8 end at 334, clear of the minimise button at 339.
  info_ = FixedWidthLabel("info", "Kovra", 326);
  gtk_fixed_put(GTK_FIXED(fixed), info_, 8, 7);

  GtkWidget* minimise = gtk_button_new();
  gtk_widget_set_name(minimise, "minimise");
  gtk_button_set_relief(GTK_BUTTON(minimise), GTK_RELIEF_NONE);
  gtk_widget_set_can_focus(minimise, FALSE);
  gtk_widget_set_tooltip_text(minimise, "Minimise");
  GtkWidget* glyph = gtk_drawing_area_new();
  gtk_widget_set_size_request(glyph, 13, 13);
  g_signal_connect(glyph, "draw", G_CALLBACK(DrawMinimiseGlyph), nullptr);
  gtk_container_add(GTK_CONTAINER(minimise), glyph);
  gtk_widget_set_size_request(minimise, 13, 13);
  g_signal_connect(minimise, "clicked", G_CALLBACK(Minimise), window);
  gtk_fixed_put(GTK_FIXED(fixed), minimise, 339, 6);

  // A click on the bar does nothing: anything modal would stop the run.
  bar_ = gtk_progress_bar_new();
  gtk_widget_set_size_request(bar_, 345, 17);
  gtk_fixed_put(GTK_FIXED(fixed), bar_, 8, 25);

  caption_ = FixedWidthLabel("caption", "...", 345);
  gtk_fixed_put(GTK_FIXED(fixed), caption_, 8, 46);

  // Shows only the children, so the window itself stays hidden until ShowIfHidden.
  gtk_widget_show_all(fixed);
}

ProgressWindow::~ProgressWindow() {
  if (window_) {
    // Disconnected first, so the destroy signal does not call Forget on an object being destroyed.
    g_signal_handlers_disconnect_by_func(window_, reinterpret_cast<gpointer>(WindowGone), this);
    gtk_widget_destroy(window_);
    ProcessPendingEvents();
  }
}

void ProgressWindow::SetVersion(int32_t major, int32_t minor, int32_t build) {
  if (!window_) return;
  char text[80];
  std::snprintf(text, sizeof text, "Kovra v.%d.%d.%d - working", major, minor, build);
  gtk_label_set_text(GTK_LABEL(info_), text);
}

void ProgressWindow::SetSection(const std::string& text, int32_t part) {
  if (!window_) return;
  // Starting the section before ShowBar lets the bar jump to where the finished section ends.
  sections_.StartSection(part);
  sectionText_ = text;
  ShowBar();
  gtk_label_set_text(GTK_LABEL(caption_), sectionText_.c_str());
  ShowIfHidden();
  gtk_widget_queue_draw(window_);
  ProcessPendingEvents();
}

void ProgressWindow::SetProgress(int32_t current, int32_t total) {
  if (!window_) return;
  sections_.SetProgress(current, total);
  ShowBar();
  ProcessPendingEvents();
  ShowIfHidden();
}

void ProgressWindow::SetTitle(const std::string& text) {
  if (!window_) return;
  gtk_window_set_title(GTK_WINDOW(window_), text.c_str());
  gtk_widget_queue_draw(window_);
  ProcessPendingEvents();
}

void ProgressWindow::ShowBar() {
  // Position is 0 to 100, so 37 becomes a fraction of 0.37.
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), sections_.Position() / 100.0);
}

void ProgressWindow::ShowIfHidden() {
  // A minimised window stays visible to the toolkit, so it is left minimised.
  if (window_ && !gtk_widget_get_visible(window_)) gtk_widget_show(window_);
}

}  // namespace qvspbar
