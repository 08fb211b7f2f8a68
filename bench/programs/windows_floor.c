/* The floor of the live counter on the Windows console: the least a program can do there to
 * show the same live screen. It draws the summary for pay 27200, 272 days and 8 hours once,
 * then on every hundredth of the wall clock computes the amount as the program must
 * (seconds since midnight as a single, the elapsed seconds and the earned amount as singles,
 * the shown amount as a double) and writes only the changed characters of rows 1 and 2,
 * each run of them with one WriteConsoleOutputCharacterA; one wait (the input or the next
 * hundredth) per hundredth, with the system's timer made fine as the program makes it. Any
 * key ends it. Built with mingw-w64 by bench/windows.sh, run under wine. */
#include <windows.h>
#include <timeapi.h>

#include <stdio.h>
#include <string.h>

#define COLS 80
#define LIVE_ROWS 2

static HANDLE out;
static char shown[LIVE_ROWS][COLS];
static char wanted[LIVE_ROWS][COLS];

static void line(int row, int colour, const char *text) {
  COORD at = {0, (SHORT)(row - 1)};
  DWORD done = 0;
  FillConsoleOutputAttribute(out, (WORD)colour, COLS, at, &done);
  WriteConsoleOutputCharacterA(out, text, (DWORD)strlen(text), at, &done);
}

/* The changed characters of rows 1 and 2, a call for each run of them. */
static void present(void) {
  int r, c;
  for (r = 0; r < LIVE_ROWS; ++r) {
    for (c = 0; c < COLS;) {
      int start = c;
      DWORD done = 0;
      COORD at;
      if (wanted[r][c] == shown[r][c]) {
        ++c;
        continue;
      }
      while (c < COLS && wanted[r][c] != shown[r][c]) ++c;
      at.X = (SHORT)start;
      at.Y = (SHORT)r;
      WriteConsoleOutputCharacterA(out, &wanted[r][start], (DWORD)(c - start), at, &done);
      memcpy(&shown[r][start], &wanted[r][start], (size_t)(c - start));
    }
  }
}

struct reading {
  SYSTEMTIME local;
  int hundredth;
};

static unsigned long long ticks(void) {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return ((unsigned long long)now.dwHighDateTime << 32) | now.dwLowDateTime;
}

static void readClock(struct reading *now) {
  static unsigned long long second = 0;
  static SYSTEMTIME local;
  const unsigned long long t = ticks();
  if (t / 10000000ULL != second) { /* the calendar turns once a second */
    FILETIME whole;
    SYSTEMTIME utc;
    const unsigned long long w = t - t % 10000000ULL;
    second = t / 10000000ULL;
    whole.dwLowDateTime = (DWORD)(w & 0xFFFFFFFFu);
    whole.dwHighDateTime = (DWORD)(w >> 32);
    FileTimeToSystemTime(&whole, &utc);
    SystemTimeToTzSpecificLocalTime(NULL, &utc, &local);
  }
  now->local = local;
  now->hundredth = (int)(t % 10000000ULL / 100000ULL);
}

static float secondsSinceMidnight(const struct reading *now) {
  const long n = ((now->local.wHour * 60L + now->local.wMinute) * 60L + now->local.wSecond) * 100L +
                 now->hundredth;
  return (float)((double)n / 100.0);
}

/* "Data: dd/mm/yyyy - Ora: hh:mm:ss", the time rounded to the second. */
static void dateLine(char *text, size_t size, const struct reading *now) {
  int h = now->local.wHour, m = now->local.wMinute, s = now->local.wSecond;
  if (now->hundredth >= 50 && ++s == 60) {
    s = 0;
    if (++m == 60) m = 0, ++h;
  }
  snprintf(text, size, "Data: %02d/%02d/%04d - Ora: %02d:%02d:%02d", now->local.wDay,
           now->local.wMonth, now->local.wYear, h, m, s);
}

static void put(int row, int col, const char *s) {
  size_t n = strlen(s);
  memcpy(&wanted[row - 1][col - 1], s, n);
}

int main(void) {
  const float rate = 27200.0f / 31.536f; /* the megasecond rate, a single */
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD inMode = 0;
  CONSOLE_CURSOR_INFO hidden = {25, FALSE};
  struct reading now;
  char text[96];
  float start;
  int r;

  out = GetStdHandle(STD_OUTPUT_HANDLE);
  GetConsoleMode(in, &inMode);
  SetConsoleMode(in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  SetConsoleCursorInfo(out, &hidden);
  timeBeginPeriod(1);

  /* The summary, drawn once. */
  for (r = 1; r <= 25; ++r) line(r, 7, "");
  readClock(&now);
  dateLine(text, sizeof text, &now);
  line(1, 10, text);
  line(2, 10, "Ora stai guadagnando Euro");
  line(4, 2, "Guadagno al mese:    Euro      2235.62");
  line(5, 2, "Guadagno al giorno:  Euro        74.52");
  line(6, 2, "Guadagno all'ora:    Euro        12.50");
  line(7, 2, "Guadagno al minuto:  Euro         0.21");
  line(8, 2, "Guadagno al secondo: Euro         0.0035");
  line(10, 11, "ORA RUGANDOR 1.0 - quanto guadagni, secondo per secondo - https://rugandor.org");
  line(11, 3, "Scritto per chi lavora: lascialo acceso e guarda crescere il guadagno.");
  line(13, 12, "Opzioni: 'ESC' Esci dal programma");
  line(14, 12, "         ' M ' Modifica i soli dati temporali");
  line(15, 12, "         ' R ' Modifica tutti i dati");
  memset(wanted, ' ', sizeof wanted);
  put(1, 1, text);
  put(2, 1, "Ora stai guadagnando Euro");
  memcpy(shown, wanted, sizeof shown);
  {
    /* Row 2's amounts in their colours, once: only characters change from here on. */
    COORD at = {26, 1};
    DWORD done = 0;
    FillConsoleOutputAttribute(out, 10, 13, at, &done);
    at.X = 39;
    FillConsoleOutputAttribute(out, 2, 41, at, &done);
  }
  readClock(&now);
  start = secondsSinceMidnight(&now);

  for (;;) {
    float elapsed;
    float earned;
    double amount;
    DWORD wait;

    readClock(&now);
    dateLine(text, sizeof text, &now);
    put(1, 1, text);
    elapsed = secondsSinceMidnight(&now) - start;
    earned = elapsed * rate;
    amount = (double)earned / 1000000.0;
    snprintf(text, sizeof text, "%12.2f", amount);
    put(2, 27, text);
    snprintf(text, sizeof text, "(Euro %18.8f)", amount);
    put(2, 40, text);
    present();

    /* One wait: until the clock's next hundredth, or a key. */
    wait = (DWORD)((100000ULL - ticks() % 100000ULL + 9999ULL) / 10000ULL);
    if (WaitForSingleObject(in, wait) == WAIT_OBJECT_0) {
      INPUT_RECORD record;
      DWORD got = 0;
      if (ReadConsoleInputA(in, &record, 1, &got) && got == 1 && record.EventType == KEY_EVENT &&
          record.Event.KeyEvent.bKeyDown) {
        break;
      }
    }
  }
  timeEndPeriod(1);
  SetConsoleMode(in, inMode);
  return 0;
}
