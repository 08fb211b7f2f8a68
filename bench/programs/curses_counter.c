/* The ncurses reference: the same summary and live counter as the program (pay 27200,
 * 272 days, 8 hours), written the way an ncurses program is: the character set taken from
 * the locale as ncurses asks, the lines put into stdscr with their colour pairs (the
 * program's 256-colour palette entries, on black) and one refresh per pass, inside getch,
 * which then waits for a key until the clock's next hundredth. A key ends it. With an
 * argument, the count starts at that wall-clock time (hundredths of a second since 1970)
 * instead of at the summary. For the benchmarks only, run on a 256-colour terminal.
 * Built with PLAIN_CURSES it is the plain form, as a program that needs only ASCII may be
 * written: no setlocale, linked with the narrow ncurses. */
#include <curses.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { GREEN = 1, LIGHT_GREEN, LIGHT_CYAN, CYAN, LIGHT_RED };

static float secondsSinceMidnight(const struct tm *local, int hundredth) {
  const long n = ((local->tm_hour * 60L + local->tm_min) * 60L + local->tm_sec) * 100L + hundredth;
  return (float)((double)n / 100.0);
}

static void readClock(struct tm *local, int *hundredth) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  localtime_r(&t.tv_sec, local);
  *hundredth = (int)(t.tv_nsec / 10000000);
}

/* The stopwatch's start: the given time, or now. */
static float startAt(int argc, char **argv) {
  struct tm local;
  int hundredth;
  if (argc > 1) {
    const long long hundredths = atoll(argv[1]);
    const time_t seconds = (time_t)(hundredths / 100);
    localtime_r(&seconds, &local);
    hundredth = (int)(hundredths % 100);
  } else {
    readClock(&local, &hundredth);
  }
  return secondsSinceMidnight(&local, hundredth);
}

/* "Data: dd/mm/yyyy - Ora: hh:mm:ss", the time rounded to the second. */
static void dateLine(char *line, size_t size, const struct tm *local, int hundredth) {
  int h = local->tm_hour, m = local->tm_min, s = local->tm_sec;
  if (hundredth >= 50 && ++s == 60) {
    s = 0;
    if (++m == 60) m = 0, ++h;
  }
  snprintf(line, size, "Data: %02d/%02d/%04d - Ora: %02d:%02d:%02d", local->tm_mday,
           local->tm_mon + 1, local->tm_year + 1900, h, m, s);
}

static int msToNextHundredth(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (int)((10000000 - t.tv_nsec % 10000000 + 999999) / 1000000);
}

int main(int argc, char **argv) {
  const float rate = 27200.0f / 31.536f; /* the megasecond rate, a single */
  struct tm local;
  int hundredth;
  char line[96];
  float start;

#ifndef PLAIN_CURSES
  setlocale(LC_CTYPE, ""); /* as ncurses asks, for the terminal's character set */
#endif
  initscr();
  cbreak();
  noecho();
  nonl();
  curs_set(0);
  start_color();
  init_pair(GREEN, 34, COLOR_BLACK);
  init_pair(LIGHT_GREEN, 83, COLOR_BLACK);
  init_pair(LIGHT_CYAN, 87, COLOR_BLACK);
  init_pair(CYAN, 37, COLOR_BLACK);
  init_pair(LIGHT_RED, 203, COLOR_BLACK);
  bkgd(COLOR_PAIR(GREEN));
  erase();

  readClock(&local, &hundredth);
  dateLine(line, sizeof line, &local, hundredth);
  attrset(COLOR_PAIR(GREEN));
  mvaddstr(0, 0, line);
  attrset(COLOR_PAIR(LIGHT_GREEN));
  mvaddstr(1, 0, "Ora stai guadagnando Euro");
  attrset(COLOR_PAIR(GREEN));
  mvaddstr(3, 0, "Guadagno al mese:    Euro      2235.62");
  mvaddstr(4, 0, "Guadagno al giorno:  Euro        74.52");
  mvaddstr(5, 0, "Guadagno all'ora:    Euro        12.50");
  mvaddstr(6, 0, "Guadagno al minuto:  Euro         0.21");
  mvaddstr(7, 0, "Guadagno al secondo: Euro         0.0035");
  attrset(COLOR_PAIR(LIGHT_CYAN));
  mvaddstr(9, 0, "ORA RUGANDOR 1.0 - quanto guadagni, secondo per secondo - https://rugandor.org");
  attrset(COLOR_PAIR(CYAN));
  mvaddstr(10, 0, "Scritto per chi lavora: lascialo acceso e guarda crescere il guadagno.");
  attrset(COLOR_PAIR(LIGHT_RED));
  mvaddstr(12, 0, "Opzioni: 'ESC' Esci dal programma");
  mvaddstr(13, 0, "         ' M ' Modifica i soli dati temporali");
  mvaddstr(14, 0, "         ' R ' Modifica tutti i dati");
  refresh();
  start = startAt(argc, argv);

  for (;;) {
    float elapsed;
    float earned;
    double amount;

    readClock(&local, &hundredth);
    dateLine(line, sizeof line, &local, hundredth);
    attrset(COLOR_PAIR(LIGHT_GREEN));
    mvaddstr(0, 0, line);
    elapsed = secondsSinceMidnight(&local, hundredth) - start;
    earned = elapsed * rate;
    amount = (double)earned / 1000000.0;
    snprintf(line, sizeof line, "Ora stai guadagnando Euro %12.2f", amount);
    mvaddstr(1, 0, line);
    snprintf(line, sizeof line, "(Euro %18.8f)", amount);
    attrset(COLOR_PAIR(GREEN));
    mvaddstr(1, 39, line);
    timeout(msToNextHundredth());
    if (getch() != ERR) break;
  }
  endwin();
  return 0;
}
