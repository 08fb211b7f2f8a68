/* The floor of the live counter: the least a program can do to show the same live screen.
 * It draws the summary for pay 27200, 272 days and 8 hours once, then on every hundredth of
 * the wall clock computes the amount as the program must (seconds since midnight as a
 * single, the elapsed seconds and the earned amount as singles, the shown amount as a
 * double), sends only the cells of rows 1 and 2 that changed, with the program's colour
 * codes for a 256-colour terminal and the cheapest cursor moves, in one write, and waits
 * once, for the next hundredth or a key. A key ends it. With an argument, the count starts
 * at that wall-clock time (hundredths of a second since 1970) instead of at the summary, so
 * that it shows the same amounts as a program whose count started then.
 *
 * Two more floors, chosen by the first argument:
 *   title  the least title loop: the banner, credits and invitation drawn once, then for
 *          each colour the banner drawn once in it and one wait for a key as long as that
 *          colour's passes (the colour level stepped by 0.001 as a single, one pass a
 *          millisecond), with no system call between. A key ends it.
 *   bell   the counting bell floor: the live counter above, counting as it does (with the
 *          same optional start), that rings the bell for each key it reads in its wait and
 *          goes on counting; ESC ends it. */
#define _GNU_SOURCE
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { COLS = 80, LIVE_ROWS = 2 };

/* The 256-colour palette entries nearest to the PC colours used (as the program's). */
static const char *const PEN_2 = "\x1b[38;5;34m";
static const char *const PEN_3 = "\x1b[38;5;37m";
static const char *const PEN_10 = "\x1b[38;5;83m";
static const char *const PEN_11 = "\x1b[38;5;87m";
static const char *const PEN_12 = "\x1b[38;5;203m";

struct cell {
  char ch;
  char colour; /* 2 or 10 on the live rows */
};

static struct cell shown[LIVE_ROWS][COLS]; /* what the terminal shows of rows 1 and 2 */
static struct cell wanted[LIVE_ROWS][COLS];
static char out[4096];
static size_t length;
static int cursorRow; /* 0: unknown */
static int cursorCol;
static int pen = -1;

static void put(const char *s, size_t n) {
  memcpy(out + length, s, n);
  length += n;
}
static void puts0(const char *s) { put(s, strlen(s)); }
static void number(int n) {
  char b[12];
  put(b, (size_t)snprintf(b, sizeof b, "%d", n));
}
static int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
static int relativeCost(int n) { return n == 1 ? 3 : 3 + digits(n); }
static void relative(int n, char final) {
  puts0("\x1b[");
  if (n > 1) number(n);
  put(&final, 1);
}
static int blank(struct cell c) { return c.ch == ' '; }
static int same(struct cell a, struct cell b) {
  return blank(a) && blank(b) ? 1 : a.ch == b.ch && a.colour == b.colour;
}
static void setPen(int colour) {
  if (pen == colour) return;
  puts0(colour == 2 ? PEN_2 : PEN_10);
  pen = colour;
}

/* Bytes to go along row r from column `from` to `to`; *how: 0 stay, 1 backspaces,
 * 2 CSI D, 3 CSI C, 4 rewrite the cells in between. */
static int along(int r, int from, int to, int *how) {
  int n, cost, c, bytes = 0;
  if (to == from) return *how = 0, 0;
  if (to < from) {
    n = from - to;
    if (n < relativeCost(n)) return *how = 1, n;
    return *how = 2, relativeCost(n);
  }
  n = to - from;
  cost = relativeCost(n);
  *how = 3;
  for (c = from; c < to; ++c) {
    struct cell g = wanted[r - 1][c - 1];
    if (!blank(g) && g.colour != pen) return cost;
    if (++bytes >= cost) return cost;
  }
  return *how = 4, bytes;
}

static void moveTo(int r, int c) {
  int best, how = 0, wayHow = 0, way = 0, vertical, cost, g;
  if (r == cursorRow && c == cursorCol) return;
  best = 4 + digits(r) + digits(c); /* CSI r;c H */
  if (c == 1) best = 3 + digits(r);
  if (cursorRow > 0) {
    vertical = r == cursorRow ? 0 : relativeCost(r > cursorRow ? r - cursorRow : cursorRow - r);
    cost = vertical + along(r, cursorCol, c, &how);
    if (cost < best) best = cost, way = 1, wayHow = how;
    cost = vertical + 1 + along(r, 1, c, &how);
    if (cost < best) best = cost, way = 2, wayHow = how;
  }
  if (way == 0) {
    puts0("\x1b[");
    number(r);
    if (c != 1) {
      put(";", 1);
      number(c);
    }
    put("H", 1);
  } else {
    if (r != cursorRow) relative(r > cursorRow ? r - cursorRow : cursorRow - r, r > cursorRow ? 'B' : 'A');
    if (way == 2) put("\r", 1), cursorCol = 1;
    switch (wayHow) {
      case 1: for (g = c; g < cursorCol; ++g) put("\b", 1); break;
      case 2: relative(cursorCol - c, 'D'); break;
      case 3: relative(c - cursorCol, 'C'); break;
      case 4:
        for (g = cursorCol; g < c; ++g) {
          put(&wanted[r - 1][g - 1].ch, 1);
          shown[r - 1][g - 1] = wanted[r - 1][g - 1];
        }
        break;
      default: break;
    }
  }
  cursorRow = r;
  cursorCol = c;
}

static void text(int r, int c, const char *s, int colour) {
  for (; *s != '\0'; ++s, ++c) {
    wanted[r - 1][c - 1].ch = *s;
    wanted[r - 1][c - 1].colour = (char)colour;
  }
}

/* The changed cells of rows 1 and 2, in one write. */
static void present(void) {
  int r, c;
  length = 0;
  for (r = 1; r <= LIVE_ROWS; ++r) {
    for (c = 1; c <= COLS; ++c) {
      if (same(wanted[r - 1][c - 1], shown[r - 1][c - 1])) continue;
      moveTo(r, c);
      if (!blank(wanted[r - 1][c - 1])) setPen(wanted[r - 1][c - 1].colour);
      put(&wanted[r - 1][c - 1].ch, 1);
      shown[r - 1][c - 1] = wanted[r - 1][c - 1];
      ++cursorCol;
    }
  }
  if (length > 0) (void)!write(STDOUT_FILENO, out, length);
}

struct reading {
  struct tm local;
  int hundredth;
};

static float secondsSinceMidnight(const struct reading *now) {
  const long n = ((now->local.tm_hour * 60L + now->local.tm_min) * 60L + now->local.tm_sec) * 100L +
                 now->hundredth;
  return (float)((double)n / 100.0);
}

static void readClockAt(struct reading *now, struct timespec t) {
  static time_t second = -1;
  static struct tm local;
  if (t.tv_sec != second) { /* the calendar turns once a second */
    second = t.tv_sec;
    localtime_r(&second, &local);
  }
  now->local = local;
  now->hundredth = (int)(t.tv_nsec / 10000000);
}

static void readClock(struct reading *now) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  readClockAt(now, t);
}

/* The stopwatch's start: the given time, or now. */
static float startAt(int argc, char **argv) {
  struct reading then;
  if (argc > 1) {
    const long long hundredths = atoll(argv[1]);
    struct timespec t;
    t.tv_sec = (time_t)(hundredths / 100);
    t.tv_nsec = (long)(hundredths % 100) * 10000000L;
    readClockAt(&then, t);
  } else {
    readClock(&then);
  }
  return secondsSinceMidnight(&then);
}

/* "Data: dd/mm/yyyy - Ora: hh:mm:ss", the time rounded to the second. */
static void dateLine(char *line, size_t size, const struct reading *now) {
  int h = now->local.tm_hour, m = now->local.tm_min, s = now->local.tm_sec;
  if (now->hundredth >= 50 && ++s == 60) {
    s = 0;
    if (++m == 60) m = 0, ++h;
  }
  snprintf(line, size, "Data: %02d/%02d/%04d - Ora: %02d:%02d:%02d", now->local.tm_mday,
           now->local.tm_mon + 1, now->local.tm_year + 1900, h, m, s);
}

static struct termios saved;

static void handBack(void) {
  (void)!write(STDOUT_FILENO, "\x1b[0m\x1b[?25h", 10);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

static void takeTerminal(void) {
  struct termios raw;
  tcgetattr(STDIN_FILENO, &saved);
  raw = saved;
  raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

/* The 256-colour palette entries nearest to the PC colours 0-15. */
static const int kPalette[16] = {16, 19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};

static const char *const kBannerRows[6] = {
    "      ***** ***** *****    ***** *   * ***** ***** *   * ***   ***** *****",
    "      *   * *   * *   *    *   * *   * *     *   * **  * *  *  *   * *   *",
    "      *   * *   * *   *    *   * *   * *     *   * **  * *   * *   * *   *",
    "      *   * ***   *****    ***   *   * *  ** ***** * * * *   * *   * ***  ",
    "      *   * *  *  *   *    *  *  *   * *   * *   * *  ** *  *  *   * *  * ",
    "      ***** *   * *   *    *   * ***** ***** *   * *   * ***   ***** *   *"};

static void pen256(int colour) {
  char b[24];
  put(b, (size_t)snprintf(b, sizeof b, "\x1b[38;5;%dm", kPalette[colour]));
}

/* The banner's rows in `colour`, in one write. */
static void drawBanner(int colour) {
  int r;
  length = 0;
  pen256(colour);
  for (r = 0; r < 6; ++r) {
    char b[16];
    put(b, (size_t)snprintf(b, sizeof b, "\x1b[%dH", 5 + r));
    puts0(kBannerRows[r]);
  }
  (void)!write(STDOUT_FILENO, out, length);
}

static int titleLoop(void) {
  float level = 9.0f;
  takeTerminal();
  length = 0;
  puts0("\x1b[0;48;5;16m\x1b[H\x1b[2J\x1b[?25l\x1b[12H");
  pen256(11);
  puts0("ORA RUGANDOR 1.0 - quanto guadagni, secondo per secondo - https://rugandor.org");
  puts0("\x1b[13H");
  pen256(3);
  puts0("Scritto per chi lavora: lascialo acceso e guarda crescere il guadagno.");
  puts0("\x1b[15H");
  pen256(10);
  puts0("                         PREMI UN TASTO PER COMINCIARE");
  (void)!write(STDOUT_FILENO, out, length);
  for (;;) {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    struct timespec wait;
    long passes = 1;
    int colour;
    level = level + 0.001f;
    if (level > 15.0f) level = 2.0f;
    colour = (int)level;
    for (;;) { /* the passes after this one that show the same colour */
      float next = level + 0.001f;
      if (next > 15.0f) next = 2.0f;
      if ((int)next != colour) break;
      level = next;
      ++passes;
    }
    drawBanner(colour);
    wait.tv_sec = passes / 1000;
    wait.tv_nsec = passes % 1000 * 1000000L;
    if (ppoll(&input, 1, &wait, NULL) > 0) break;
  }
  handBack();
  return 0;
}

int main(int argc, char **argv) {
  const float rate = 27200.0f / 31.536f; /* the megasecond rate, a single */
  struct reading now;
  char line[96];
  float start;
  int r;
  int ringOnKeys = 0;

  if (argc > 1 && strcmp(argv[1], "title") == 0) return titleLoop();
  if (argc > 1 && strcmp(argv[1], "bell") == 0) {
    ringOnKeys = 1;
    --argc;
    ++argv;
  }
  takeTerminal();

  /* The summary, drawn once. */
  readClock(&now);
  dateLine(line, sizeof line, &now);
  length = 0;
  puts0("\x1b[0;48;5;16m\x1b[H\x1b[2J\x1b[?25l");
  puts0(PEN_2), puts0(line);
  puts0("\x1b[2H"), puts0(PEN_10), puts0("Ora stai guadagnando Euro");
  puts0("\x1b[4H"), puts0(PEN_2), puts0("Guadagno al mese:    Euro      2235.62");
  puts0("\x1b[5HGuadagno al giorno:  Euro        74.52");
  puts0("\x1b[6HGuadagno all'ora:    Euro        12.50");
  puts0("\x1b[7HGuadagno al minuto:  Euro         0.21");
  puts0("\x1b[8HGuadagno al secondo: Euro         0.0035");
  puts0("\x1b[10H"), puts0(PEN_11);
  puts0("ORA RUGANDOR 1.0 - quanto guadagni, secondo per secondo - https://rugandor.org");
  puts0("\x1b[11H"), puts0(PEN_3);
  puts0("Scritto per chi lavora: lascialo acceso e guarda crescere il guadagno.");
  puts0("\x1b[13H"), puts0(PEN_12), puts0("Opzioni: 'ESC' Esci dal programma");
  puts0("\x1b[14H         ' M ' Modifica i soli dati temporali");
  puts0("\x1b[15H         ' R ' Modifica tutti i dati");
  (void)!write(STDOUT_FILENO, out, length);
  for (r = 0; r < COLS; ++r) {
    wanted[0][r].ch = wanted[1][r].ch = ' ';
    wanted[0][r].colour = wanted[1][r].colour = 2;
  }
  text(1, 1, line, 2);
  text(2, 1, "Ora stai guadagnando Euro", 10);
  memcpy(shown, wanted, sizeof shown);
  cursorRow = 0; /* after the summary's last line: a fresh absolute move */
  pen = 12;
  start = startAt(argc, argv);

  for (;;) {
    struct timespec t, wait;
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    float elapsed;
    float earned;
    double amount;

    readClock(&now);
    dateLine(line, sizeof line, &now);
    text(1, 1, line, 10);
    elapsed = secondsSinceMidnight(&now) - start;
    earned = elapsed * rate;
    amount = (double)earned / 1000000.0;
    snprintf(line, sizeof line, "Ora stai guadagnando Euro %12.2f", amount);
    text(2, 1, line, 10);
    snprintf(line, sizeof line, "(Euro %18.8f)", amount);
    text(2, 40, line, 2);
    present();

    /* One wait: until the clock's next hundredth, or a key. */
    clock_gettime(CLOCK_REALTIME, &t);
    wait.tv_sec = 0;
    wait.tv_nsec = 10000000 - t.tv_nsec % 10000000;
    if (ppoll(&input, 1, &wait, NULL) > 0) {
      char key;
      if (read(STDIN_FILENO, &key, 1) <= 0 || !ringOnKeys || key == '\x1b') break;
      (void)!write(STDOUT_FILENO, "\a", 1);
    }
  }
  handBack();
  return 0;
}
