/* The reference for bench/host-launch.py: the smallest WebKitGTK window that
 * shows a static page. It prints the page's navigation and its first
 * contentful paint as milliseconds since the epoch and exits; with --stay it
 * stays open (bench/paint-watch.c watches the screen and ends it). */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char* kPage =
    "<!doctype html><html><body style='background:#222;color:#eee;font:16px sans-serif'>"
    "<p>KESTROVANE</p><script>"
    "(function wait() {"
    "  const p = performance.getEntriesByType('paint').find(e => e.name === "
    "'first-contentful-paint');"
    "  if (!p) return setTimeout(wait, 5);"
    "  window.webkit.messageHandlers.bench.postMessage(performance.timeOrigin + ' ' + "
    "(performance.timeOrigin + p.startTime));"
    "})();</script></body></html>";

static void on_message(WebKitUserContentManager* m, WebKitJavascriptResult* result, gpointer data) {
  (void)m;
  (void)data;
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printf("%s\n", text);
  fflush(stdout);
  g_free(text);
  if (!data) gtk_main_quit();
}

int main(int argc, char** argv) {
  gtk_init(NULL, NULL);
  const gboolean stay = argc > 1 && g_str_equal(argv[1], "--stay");
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "bench");
  g_signal_connect(ucm, "script-message-received::bench", G_CALLBACK(on_message),
                   GINT_TO_POINTER(stay));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
