/* Launch to first paint, seen from outside: starts a program and watches the
 * screen until a pixel of the given colour appears in the column x = 800
 * (the middle of a 1200 px window centred on a 1600 px screen, or of one at
 * the left edge), then prints the milliseconds since the start and ends the
 * program. Used by bench/host-launch.py; needs a display (xvfb-run).
 *   paint-watch RRGGBB TIMEOUT_MS PROGRAM [ARG...] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: paint-watch RRGGBB TIMEOUT_MS PROGRAM [ARG...]\n");
    return 2;
  }
  const unsigned long want = strtoul(argv[1], NULL, 16);
  const double timeout = atof(argv[2]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "paint-watch: no display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const int height = DisplayHeight(display, DefaultScreen(display));
  const double start = now_ms();
  const pid_t child = fork();
  if (child == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int found = 0;
  double at = 0;
  while (!found && (at = now_ms() - start) < timeout) {
    XImage* column = XGetImage(display, root, 800, 0, 1, (unsigned)height, AllPlanes, ZPixmap);
    for (int y = 0; column && y < height && !found; ++y) {
      found = (XGetPixel(column, 0, y) & 0xffffff) == want;
    }
    if (column) XDestroyImage(column);
    if (!found) usleep(1000);
  }
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  XCloseDisplay(display);
  if (!found) {
    fprintf(stderr, "paint-watch: no pixel %06lx within %.0f ms\n", want, timeout);
    return 1;
  }
  printf("%.1f\n", at);
  return 0;
}
