/* Opens one address in a 1200 x 800 WebKitGTK window, the engine the program
 * runs in, and runs a benchmark script there: the script file is added at the
 * document's end, and whatever it posts to the message handler "bench" is
 * printed on one line before the program exits.
 *   webkit-page URL SCRIPT [TIMEOUT_S]
 * Used by bench/canvas-frames.py; needs a display (xvfb-run). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static int exit_status = 1;

static void on_message(WebKitUserContentManager* m, WebKitJavascriptResult* result, gpointer data) {
  (void)m;
  (void)data;
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printf("%s\n", text);
  fflush(stdout);
  g_free(text);
  exit_status = 0;
  gtk_main_quit();
}

static gboolean on_timeout(gpointer data) {
  (void)data;
  fprintf(stderr, "webkit-page: no answer in time\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: webkit-page URL SCRIPT [TIMEOUT_S]\n");
    return 2;
  }
  gchar* script = NULL;
  if (!g_file_get_contents(argv[2], &script, NULL, NULL)) {
    fprintf(stderr, "webkit-page: cannot read %s\n", argv[2]);
    return 2;
  }
  gtk_init(NULL, NULL);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "bench");
  g_signal_connect(ucm, "script-message-received::bench", G_CALLBACK(on_message), NULL);
  WebKitUserScript* user =
      webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, NULL, NULL);
  webkit_user_content_manager_add_script(ucm, user);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  g_timeout_add_seconds(argc > 3 ? (guint)atoi(argv[3]) : 300, on_timeout, NULL);
  gtk_main();
  g_free(script);
  return exit_status;
}
