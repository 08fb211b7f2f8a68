/*
 * Drives the program under test inside tmux, xterm and kitty as well as in the libvterm session,
 * and compares what each of them shows with what a test expects. They share one interface: launch
 * starts a run, keys are typed or pressed, look returns a Sight with text, pixels or both, and
 * waitEnd tells how the run ended. The tmux and X terminals keep a shell script running inside
 * them and steer it through numbered files in a temporary folder, while libvterm starts the
 * program directly. Text comes from a parsed dump with colour sequences (from the emulator's cells
 * for libvterm), pictures from a screenshot cut into character cells, and rowMismatch checks
 * whichever is there. Servers and terminals are child processes, and the order of destruction
 * matters: a terminal has to end before its folder is removed.
 */
#include "tests/e2e/real_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#ifndef RUGANDOR_BINARY
#error "RUGANDOR_BINARY must name the program under test"
#endif

namespace rug::e2e {

namespace {

// Polls for the end of a child without blocking past the deadline. The child is asked for before
// the time is checked, so even a timeout of 0 makes one attempt. False means it was still running.
bool reap(pid_t pid, int* raw, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  for (;;) {
    const pid_t done = ::waitpid(pid, raw, WNOHANG);
    if (done == pid) return true;
    // An interrupted call is tried again. On another error there is nothing left to wait for, and
    // `raw` has not been filled in, so a true result does not promise a status.
    if (done < 0 && errno != EINTR) return true;  // not ours any more
    if (deadline.passed()) return false;
    sleepMs(5);
  }
}

// Gives the end of a text by stepping back from one newline to the one before. A text with too few
// newlines comes back whole, and the test for pos > 0 keeps pos - 1 from wrapping round.
std::string tail(const std::string& text, std::size_t lines) {
  std::size_t pos = text.size();
  for (std::size_t n = 0; n <= lines && pos > 0; ++n) {
    const std::size_t found = text.rfind('\n', pos - 1);
    if (found == std::string::npos) return text;
    if (n < lines) pos = found;
  }
  return text.substr(pos == 0 ? 0 : pos + 1);
}

std::string hex(const Rgb& colour) {
  std::ostringstream out;
  out << colour;
  return out.str();
}

int maxChannel(const Rgb& c) { return std::max({c.r, c.g, c.b}); }

// A cell drawn in `want`: its most intense pixel is that colour at a coverage the rendering
// allows. `want` null: any clearly lit pixel.
bool litAs(const Rgb& pixel, const Rgb* want, const ColourRendering& rendering) {
  // Without a wanted colour 0x60 is the floor for a lit pixel, while dark() stops below 0x40. A
  // brightest channel of 0x50 therefore counts neither as lit nor as blank, and both checks report
  // it.
  if (want == nullptr) return maxChannel(pixel) >= 0x60;
  const int top = maxChannel(*want);
  // Black on black cannot be told from a blank, and the division below needs a divisor other than
  // zero.
  if (top == 0) return false;
  // A smoothed glyph may not reach the full colour anywhere, so the strongest channels give the
  // share of it that the pixel has. For a wanted 92,92,255 and a pixel whose top channel is 128
  // the share is 128/255, about 0.502, and red and green must then each lie within the tolerance
  // of 46.
  const double coverage = static_cast<double>(maxChannel(pixel)) / top;
  // The small slack lets a share that sits exactly on a bound pass in spite of floating-point
  // rounding.
  if (coverage < rendering.minCoverage - 1e-9 || coverage > 1.0 + 1e-9) return false;
  const auto near = [&](int have, int full) {
    return std::abs(have - static_cast<int>(full * coverage + 0.5)) <= rendering.pixelTolerance;
  };
  return near(pixel.r, want->r) && near(pixel.g, want->g) && near(pixel.b, want->b);
}

bool dark(const Rgb& pixel) { return maxChannel(pixel) < 0x40; }

// UTF-8: the length of the character that starts with `lead`.
std::size_t utf8Length(unsigned char lead) {
  // Continuation bytes and impossible leads fall through to a length of 1, so a caller that steps
  // by the result moves on even in malformed text.
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// The drawing attributes in force while a dump is read. Only the text colour and bold are kept.
// Nothing resets them at the end of a row, so a colour set on one row holds on the next until a
// sequence changes it.
struct SgrState {
  TextCell pen;

  void reset() { pen = TextCell{}; }

  // Keeps the index beside the colour it stands for: comparisons use the colour, and the message
  // of a mismatch names the index.
  void setPalette(int index) {
    pen.defaultFg = false;
    pen.palette = index;
    pen.fg = paletteRgb(index);
  }

  // "38;2;r;g;b", "38;5;n", or their colon forms ("38:2::r:g:b" too).
  void apply(const std::vector<std::vector<int>>& params) {
    // Each element is one parameter between semicolons, and its own list holds the parts that
    // colons separate.
    for (std::size_t i = 0; i < params.size(); ++i) {
      const std::vector<int>& p = params[i];
      const int code = p.empty() ? 0 : p[0];
      if (code == 38 || code == 48) {
        // Collects what follows 38 or 48 in one layout for both spellings, 5,n or 2,r,g,b, so that
        // the code below need not know which one was used.
        std::vector<int> colour;
        if (p.size() > 1) {
          colour.assign(p.begin() + 1, p.end());
          // The colon form may carry a colour space before the channels. "38:2::255:0:0" arrives
          // here as 2,0,255,0,0, and dropping the second number leaves 2,255,0,0.
          if (colour.size() == 5 && colour[0] == 2) colour.erase(colour.begin() + 1);
        } else {
          // In the semicolon form the arguments are separate parameters: two of them after a 5
          // (the 5 and the index), otherwise four (the 2 and three channels).
          const std::size_t need =
              i + 1 < params.size() && !params[i + 1].empty() && params[i + 1][0] == 5 ? 2 : 4;
          for (std::size_t k = 1; k <= need && i + k < params.size(); ++k) {
            colour.push_back(params[i + k].empty() ? 0 : params[i + k][0]);
          }
          // Steps over the arguments so that they are not read as codes of their own. In
          // "38;5;9;1" i moves from 0 to 2, and the loop goes on with the 1, which is bold.
          i += colour.size();
        }
        // A background is dropped only here, after its arguments were skipped. Leaving earlier
        // would let the 31 of "48;5;31" turn the text red.
        if (code == 48) continue;
        if (colour.size() >= 2 && colour[0] == 5) {
          setPalette(colour[1]);
        } else if (colour.size() >= 4 && colour[0] == 2) {
          pen.defaultFg = false;
          // -1 marks a direct colour, which has no palette index to report.
          pen.palette = -1;
          pen.fg = {colour[1], colour[2], colour[3]};
        }
      } else if (code == 0) {
        reset();
      } else if (code == 1) {
        pen.bold = true;
      } else if (code == 22) {
        pen.bold = false;
      } else if (code >= 30 && code <= 37) {
        setPalette(code - 30);
      } else if (code == 39) {
        pen.defaultFg = true;
        pen.palette = -1;
        pen.fg = {};
      } else if (code >= 90 && code <= 97) {
        // The bright colours follow the first eight: 94 becomes 94 - 90 + 8 = 12.
        setPalette(code - 90 + 8);
      }
    }
  }
};

// Splits the inside of an SGR sequence. "38:2::255:0:0;1" gives {38,2,0,255,0,0} and {1}. A number
// left out counts as 0 and each list gets at least one number, so an empty text gives {0}, which
// apply() takes as a reset. Characters other than digits, colons and semicolons are passed over.
std::vector<std::vector<int>> parseParams(std::string_view text) {
  std::vector<std::vector<int>> params;
  std::vector<int> current{};
  std::string number;
  const auto endNumber = [&] {
    current.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
    number.clear();
  };
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      number += ch;
    } else if (ch == ':') {
      endNumber();
    } else if (ch == ';') {
      endNumber();
      params.push_back(current);
      current.clear();
    }
  }
  // The last number has no separator after it, so it is closed here.
  endNumber();
  params.push_back(current);
  return params;
}

}  // namespace

// ---- Helper programs ------------------------------------------------------------------------

ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
                int timeoutMs) {
  Command command{args, env, {}, {}, {}};
  PipeRun piped = runOnPipes(command, {}, timeoutMs);
  ToolRun run;
  run.timedOut = piped.status.timedOut;
  // -1 stands for a tool that was ended by a signal or ran out of time. Callers therefore need
  // only compare with 0 to know that it succeeded.
  run.status = piped.status.exited ? piped.status.code : -1;
  run.out = std::move(piped.output);
  run.err = std::move(piped.errors);
  return run;
}

// LC_ALL overrides LANG and the single LC_ variables, so the tools work in UTF-8 whatever the base
// environment says about the locale.
std::vector<std::string> plainEnvironment() {
  std::vector<std::string> env = baseEnvironment();
  env.emplace_back("LANG=C.UTF-8");
  env.emplace_back("LC_ALL=C.UTF-8");
  return env;
}

bool haveProgram(std::string_view name) {
  const std::vector<std::string> env = plainEnvironment();
  const std::string found = resolveProgram(std::string(name), env);
  // The slash is required because access() would look up a bare name in the current directory,
  // which is not where exec would search.
  return found.find('/') != std::string::npos && ::access(found.c_str(), X_OK) == 0;
}

// True only when each step worked: the source written, the folder made, tic ended with 0 and the
// compiled entry found. The last check is needed because the status of tic alone does not show
// under which path the entry was stored.
bool compileTerminfo(std::string_view entries, const std::string& sourceFile,
                     const std::string& folder, std::string_view entryFile) {
  if (!writeFileAtomically(sourceFile, entries)) return false;
  // tic writes to ~/.terminfo where it cannot make the folder: make it first.
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  return !failed && runTool({"tic", "-o", folder, sourceFile}, plainEnvironment(), 10000).status == 0 &&
         std::filesystem::exists(folder + "/" + std::string(entryFile));
}

Background::Background(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& logFile, int passFd)
    : logFile_(logFile) {
  Command command{args, env, {}, {}, {}};
  // Sealed before the fork, once the command has its final place, so that the child finds its
  // argument pointers ready.
  command.seal();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child reads end of file at once instead of sharing the input of the test.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, STDIN_FILENO);
    // Opened for appending because standard output and standard error share the file and a log
    // that exists already is kept.
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
    }
    // The child finds passFd as descriptor 3, whatever its number is here.
    if (passFd >= 0) {
      // dup2 to another number makes a copy without the close-on-exec flag. Onto the same number
      // it does nothing and the flag would stay, so in that case it is cleared by hand.
      if (passFd != 3) {
        ::dup2(passFd, 3);
      } else {
        ::fcntl(3, F_SETFD, 0);
      }
    }
    // Does not return, so the child can never run on into the code of the test.
    execCommand(command);
  }
}

Background::~Background() { stop(); }

Background::Background(Background&& other) noexcept
    : pid_(other.pid_), reaped_(other.reaped_), logFile_(std::move(other.logFile_)) {
  // The source gives up the process: with -1 its destructor signals nothing, and a single object
  // is in charge of the child.
  other.pid_ = -1;
}

Background& Background::operator=(Background&& other) noexcept {
  if (this != &other) {
    // The process held so far has to end first, because its pid is overwritten below and nobody
    // could stop it afterwards.
    stop();
    pid_ = other.pid_;
    reaped_ = other.reaped_;
    logFile_ = std::move(other.logFile_);
    other.pid_ = -1;
  }
  return *this;
}

bool Background::running() {
  if (pid_ <= 0 || reaped_) return false;
  int raw = 0;
  // Asking also collects a child that has ended. The system may then give the pid to another
  // process, and reaped_ is what keeps stop() from signalling that one.
  if (::waitpid(pid_, &raw, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

// Asks with SIGTERM, waits up to three seconds, then kills and waits up to three more. A second
// call does nothing, so an explicit stop followed by the destructor is fine.
void Background::stop() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGTERM);
  int raw = 0;
  if (!reap(pid_, &raw, 3000)) {
    ::kill(pid_, SIGKILL);
    reap(pid_, &raw, 3000);
  }
  reaped_ = true;
}

std::string Background::log() const { return tail(readFile(logFile_), 8); }

TempDir::TempDir() {
  // mkdtemp replaces the X's in place and makes the folder, so the array must be writable and each
  // object gets a folder of its own.
  char pattern[] = "/tmp/rugandor-terminal-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error code overload is used because a destructor must not throw. What cannot be removed
  // stays behind.
  std::filesystem::remove_all(path_, ignored);
}

// A file that is missing or cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Readers poll for these files by name, so a file must not appear half written. The contents go to
// a neighbour in the same folder, and the rename then puts it in place in one step, replacing a
// file of that name.
bool writeFileAtomically(const std::string& path, std::string_view contents) {
  const std::string temporary = path + ".part";
  {
    // The end of this block closes the stream, which flushes it, before the rename below.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// ---- Screens as a terminal tells them -------------------------------------------------------

std::string TextScreen::rowText(int row) const {
  // A row outside the screen reads as empty, unlike cell(), which throws.
  if (row < 1 || row > static_cast<int>(rows.size())) return {};
  std::string text;
  for (const TextCell& c : rows[static_cast<std::size_t>(row - 1)]) text += c.text;
  // Only blanks at the end are cut, so a column of the result still matches the column on the
  // screen.
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

const TextCell& TextScreen::cell(int row, int col) const {
  // at() throws for a position outside the screen. That includes row or column 0, which wraps to a
  // huge index when it is made unsigned.
  return rows.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(col - 1));
}

// Turns a dump of text and SGR sequences into a grid. Cells that the dump does not reach keep
// their default value, and rows or columns beyond the size are dropped. Each character counts as
// one column, whatever its width.
TextScreen parseSgrScreen(std::string_view dump, int rows, int cols) {
  TextScreen screen;
  screen.rows.assign(static_cast<std::size_t>(rows),
                     std::vector<TextCell>(static_cast<std::size_t>(cols)));
  SgrState state;
  int row = 0;
  int col = 0;
  std::size_t i = 0;
  while (i < dump.size() && row < rows) {
    const auto ch = static_cast<unsigned char>(dump[i]);
    if (ch == '\n') {
      ++row;
      col = 0;
      ++i;
    } else if (ch == 0x1B) {
      if (i + 1 < dump.size() && dump[i + 1] == '[') {
        // Looks for the final byte of the sequence, which lies in 0x40 to 0x7E. Only 'm' changes
        // the pen, and other sequences are skipped whole. One that is cut off by the end of the
        // dump puts i past the end and so ends the loop.
        std::size_t end = i + 2;
        while (end < dump.size() && (static_cast<unsigned char>(dump[end]) < 0x40 ||
                                     static_cast<unsigned char>(dump[end]) > 0x7E)) {
          ++end;
        }
        if (end < dump.size() && dump[end] == 'm') {
          state.apply(parseParams(dump.substr(i + 2, end - i - 2)));
        }
        i = end + 1;
      } else if (i + 1 < dump.size() && dump[i + 1] == '#') {
        i += 3;  // a line attribute (xterm's prints start every row with ESC # 5)
      } else {
        // Any other escape is taken to be two bytes long.
        i += 2;
      }
    } else if (ch < 0x20) {
      // Other control characters, the carriage return among them, take up no column.
      ++i;
    } else {
      // The limit keeps a character cut off at the end of the dump from moving i beyond it.
      const std::size_t length = std::min(utf8Length(ch), dump.size() - i);
      if (col < cols) {
        TextCell& cell = screen.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        // The whole pen is copied first and the text set afterwards, since the copy replaces the
        // text of the cell as well.
        cell = state.pen;
        cell.text = std::string(dump.substr(i, length));
      }
      // Counted even past the last column, so the rest of a long row is skipped and does not spill
      // into the next one.
      ++col;
      i += length;
    }
  }
  return screen;
}

// Follows the layout of xterm's 256 colours: 16 named ones, a cube of 6 by 6 by 6, then 24 greys.
// An index outside 0 to 255 gives a default Rgb.
Rgb paletteRgb(int index) {
  // XtermTerminal::start passes the same values to xterm for colours 2, 6, 9, 10, 12 and 14. A
  // change to one of those here needs the same change there, or the pixels no longer match the
  // text.
  static constexpr std::uint32_t kAnsi[16] = {
      0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
      0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (index < 0 || index > 255) return {};
  if (index < 16) return rgb(kAnsi[index]);
  if (index >= 232) {
    // The greys run from 8 for index 232 to 8 + 10 * 23 = 238 for index 255.
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  static constexpr int kLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  // Red varies slowest and blue fastest. Index 208 gives i = 192, so the levels are 192 / 36 = 5,
  // 32 % 6 = 2 and 192 % 6 = 0, which is FF, 87, 00.
  const int i = index - 16;
  return {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
}

// ---- Pictures -------------------------------------------------------------------------------

Rgb Image::at(int x, int y) const {
  // A place outside the picture gives a default pixel, so scans over cells need no bounds check of
  // their own.
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  // Pixels lie row by row in three bytes each: in a picture 4 wide, x = 1 and y = 2 start at byte
  // (2 * 4 + 1) * 3 = 27.
  const std::size_t p = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                        3;
  return {rgb[p], rgb[p + 1], rgb[p + 2]};
}

// Reads a binary PPM with one byte for each channel and returns nothing for another format or for
// data that is cut short. Bytes after the pixels are ignored.
std::optional<Image> readPpm(std::string_view bytes) {
  std::size_t pos = 0;
  const auto skipSpace = [&] {
    while (pos < bytes.size()) {
      // The header may hold comments, which run from '#' to the end of the line.
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(bytes[pos])) != 0) {
        ++pos;
      } else {
        break;
      }
    }
  };
  const auto number = [&]() -> int {
    skipSpace();
    int value = 0;
    bool any = false;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') {
      value = value * 10 + (bytes[pos] - '0');
      any = true;
      ++pos;
    }
    // -1 tells that no digit was there. The checks on the three header values below turn it into a
    // failed read.
    return any ? value : -1;
  };
  if (bytes.substr(0, 2) != "P6") return std::nullopt;
  pos = 2;
  Image image;
  image.width = number();
  image.height = number();
  const int maxValue = number();
  if (image.width <= 0 || image.height <= 0 || maxValue != 255) return std::nullopt;
  // Only one may be skipped: the first pixel byte can have the value of a blank itself, and
  // skipping more would shift the whole picture.
  ++pos;  // the one blank after the header
  const std::size_t size =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
  if (bytes.size() < pos + size) return std::nullopt;
  image.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                   bytes.begin() + static_cast<std::ptrdiff_t>(pos + size));
  return image;
}

CellGrid gridFor(const Image& image, int rows, int cols) {
  // Whole pixels only: 480 by 325 at 80 columns and 25 rows gives cells of 6 by 13, and a
  // remainder at the right or bottom belongs to no cell. The first cell is taken to start at the
  // picture's corner, which is why the terminals are opened without border or padding. Neither
  // count may be 0.
  return {image.width / cols, image.height / rows};
}

// Finds the pixel that the glyph covers best, which stands for the colour of the cell. Row and
// column count from 1: with cells 13 high, row 2 covers y from 13 to 25.
Rgb brightestPixel(const Image& image, const CellGrid& grid, int row, int col) {
  Rgb best;
  // Below any possible sum, so the first pixel is taken even when it is black.
  int bestSum = -1;
  for (int y = (row - 1) * grid.cellHeight; y < row * grid.cellHeight; ++y) {
    for (int x = (col - 1) * grid.cellWidth; x < col * grid.cellWidth; ++x) {
      const Rgb p = image.at(x, y);
      if (p.r + p.g + p.b > bestSum) {
        bestSum = p.r + p.g + p.b;
        best = p;
      }
    }
  }
  return best;
}

// The raw bytes of one text row over the full width of the picture, with any remainder to the
// right of the last cell. Rows count from 1, and a row that does not fit into the picture gives an
// empty string.
std::string rowPixels(const Image& image, const CellGrid& grid, int row) {
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  const std::size_t first = static_cast<std::size_t>((row - 1) * grid.cellHeight) * stride;
  const std::size_t count = static_cast<std::size_t>(grid.cellHeight) * stride;
  if (first + count > image.rgb.size()) return {};
  return std::string(image.rgb.begin() + static_cast<std::ptrdiff_t>(first),
                     image.rgb.begin() + static_cast<std::ptrdiff_t>(first + count));
}

// ---- Comparing what is seen -----------------------------------------------------------------

std::string rowMismatch(const Sight& sight, const ColourRendering& rendering, int row,
                        const std::vector<Span>& spans, bool restBlank) {
  // What each column should hold: a character and a colour (-1: any), or nothing said.
  std::vector<char> wantChar(81, '\0');
  // Both arrays have 81 places so that columns 1 to 80 can be used as indexes directly. Place 0
  // stays unused.
  std::vector<int> wantColour(81, -1);
  for (const Span& span : spans) {
    // One byte of a span is one column, so expected texts have to be ASCII. Where spans overlap,
    // the later one wins.
    for (std::size_t k = 0; k < span.text.size(); ++k) {
      const int col = span.col + static_cast<int>(k);
      // The part of a span that lies beyond either edge is not checked.
      if (col < 1 || col > 80) continue;
      wantChar[static_cast<std::size_t>(col)] = span.text[k];
      wantColour[static_cast<std::size_t>(col)] = span.colour;
    }
  }
  // Columns without a span must then be blank. Otherwise they keep '\0' and the comparison skips
  // them.
  if (restBlank) {
    for (int col = 1; col <= 80; ++col) {
      if (wantChar[static_cast<std::size_t>(col)] == '\0')
        wantChar[static_cast<std::size_t>(col)] = ' ';
    }
  }
  std::ostringstream problems;
  int count = 0;
  const auto note = [&](int col, const std::string& what) {
    // Every difference is counted, but only the first six are spelled out, which keeps the message
    // readable when a whole row is wrong.
    if (count++ < 6) problems << " col " << col << ": " << what << ";";
  };
  for (int col = 1; col <= 80; ++col) {
    const char want = wantChar[static_cast<std::size_t>(col)];
    if (want == '\0') continue;
    const int colour = wantColour[static_cast<std::size_t>(col)];
    const Rgb* shown = colour >= 0 ? &rendering.shown[colour] : nullptr;
    if (sight.text) {
      const TextCell& cell = sight.text->cell(row, col);
      // The colour is looked at only when the character is right, and not for a blank, which shows
      // no text colour.
      if (cell.text != std::string(1, want)) {
        note(col, "'" + std::string(1, want) + "' expected, text has '" + cell.text + "'");
      } else if (want != ' ' && shown != nullptr && (cell.defaultFg || !(cell.fg == *shown))) {
        note(col, "'" + std::string(1, want) + "' in " + hex(*shown) +
                      " expected, text has it in " +
                      (cell.defaultFg ? std::string("the default colour") : hex(cell.fg)) +
                      (cell.palette >= 0 ? " (palette " + std::to_string(cell.palette) + ")" : ""));
      }
    }
    // With text and picture both present a column is checked in each of them, so one wrong cell
    // can add two to the count.
    if (sight.picture) {
      const Rgb pixel = brightestPixel(*sight.picture, sight.grid, row, col);
      // A blank is judged by brightness alone, without regard to the colour expected for it.
      if (want == ' ' && !dark(pixel)) {
        note(col, "blank expected, pixels lit up to " + hex(pixel));
      } else if (want != ' ' && !litAs(pixel, shown, rendering)) {
        note(col, "'" + std::string(1, want) + "' expected in " +
                      (shown != nullptr ? hex(*shown) : std::string("any colour")) +
                      ", brightest pixel " + hex(pixel));
      }
    }
  }
  // An empty result means that the row matches.
  if (count == 0) return {};
  std::ostringstream out;
  out << "row " << row << " (" << count << " cells differ):" << problems.str();
  if (sight.text) out << " text: \"" << sight.text->rowText(row) << "\"";
  return out.str();
}

// A value to compare with an earlier look at the same terminal, to see whether a row has changed.
// When there is text it wins, and then a change of colour alone does not show. Without text the
// row's pixels are compared, colours included.
std::string rowFingerprint(const Sight& sight, int row) {
  if (sight.text) return sight.text->rowText(row);
  if (sight.picture) return rowPixels(*sight.picture, sight.grid, row);
  return {};
}

std::string describe(const Sight& sight) {
  std::ostringstream out;
  if (sight.text) {
    out << "\n";
    for (int row = 1; row <= static_cast<int>(sight.text->rows.size()); ++row) {
      out << (row < 10 ? " " : "") << row << "|" << sight.text->rowText(row) << "\n";
    }
  } else if (sight.picture) {
    out << " (pixels only: " << sight.picture->width << "x" << sight.picture->height << ")";
  } else {
    out << " (nothing seen)";
  }
  return out.str();
}

// ---- The program's command line -------------------------------------------------------------

std::string programCommand(FakeClock clock) {
  // exec puts the command in the place of the shell that runs it, so the pid which that shell has
  // written down stays valid for the clock wrapper.
  std::string command = "exec";
  const std::vector<std::string> env = clockEnvironment(clock);
  // After exec the shell would take an assignment for the name of the command, so env has to set
  // the variables.
  if (!env.empty()) command += " env";
  // The entries are not quoted, so their values must not hold blanks or characters special to the
  // shell. The arguments below stand in single quotes and must not contain one.
  for (const std::string& entry : env) command += " " + entry;
  std::vector<std::string> args = clockWrapper(clock);
  args.emplace_back(RUGANDOR_BINARY);
  for (const std::string& arg : args) command += " '" + arg + "'";
  return command;
}

// ---- The X server ---------------------------------------------------------------------------

std::unique_ptr<XDisplay> XDisplay::start(const std::string& logDir, std::string& whyNot) {
  // The screenshots and key presses need these tools just as much as the server, so they are
  // checked before anything is started. A null result comes with its reason in whyNot.
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (!haveProgram(tool)) {
      whyNot = std::string(tool) + " is not installed";
      return nullptr;
    }
  }
  int fds[2];
  // Close-on-exec keeps both ends out of the programs started here, except for the copy that
  // Background makes as descriptor 3. Once our writing end is closed the server holds the only
  // one, and its death shows as end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    whyNot = "pipe failed";
    return nullptr;
  }
  // From here on an early return destroys the display, which stops whatever has been started.
  std::unique_ptr<XDisplay> display(new XDisplay());
  // Xvfb picks a free display number itself and writes it to descriptor 3.
  display->server_ = Background(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      plainEnvironment(), logDir + "/xvfb.log", fds[1]);
  ::close(fds[1]);
  std::string number;
  const Deadline deadline(10000);
  while (!deadline.passed()) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buffer[32];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
      // The number may come in pieces and is complete only with its newline.
      if (number.find('\n') != std::string::npos) break;
    }
    // Reached when the poll ran out or part of a number came in: a server that has ended will send
    // no more.
    if (!display->server_.running()) break;
  }
  ::close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    whyNot = "Xvfb did not start: " + display->server_.log();
    return nullptr;
  }
  display->name_ = ":" + number;
  // The server answers once it is up.
  bool answers = false;
  // This wait has what is left of the same ten seconds, not ten of its own.
  while (!deadline.passed() && !answers) {
    answers = runTool({"xdotool", "getdisplaygeometry"}, display->environment(), 2000).status == 0;
    if (!answers) sleepMs(50);
  }
  if (!answers) {
    whyNot = "Xvfb on " + display->name_ + " does not answer";
    return nullptr;
  }
  // The window manager is optional, and the display is returned without one where openbox is not
  // installed.
  if (haveProgram("openbox")) {
    display->windowManager_ =
        Background({"openbox", "--sm-disable"}, display->environment(), logDir + "/openbox.log");
    // A window mapped while the window manager takes the screen may be left unmapped: wait
    // for the windows that it makes once it has it (terminals map theirs again if need be).
    for (int waited = 0; waited < 5000 && display->windowManager_.running(); waited += 50) {
      // Only the pauses are counted, not the time xdotool takes, so the limit is 100 rounds of 50
      // ms. Running out of them is no error.
      if (!runTool({"xdotool", "search", "--classname", "^OPENBOX_FOCUS_CYCLE_POPUP$"},
                   display->environment(), 2000)
               .out.empty()) {
        break;
      }
      sleepMs(50);
    }
  }
  return display;
}

XDisplay::~XDisplay() {
  // The window manager goes first, while the server it is a client of still runs.
  windowManager_.stop();
  server_.stop();
}

std::vector<std::string> XDisplay::environment() const {
  std::vector<std::string> env = plainEnvironment();
  env.push_back("DISPLAY=" + name_);
  return env;
}

// ---- Terminals ------------------------------------------------------------------------------

namespace {

std::string formatTermios(const TermiosState& state) {
  std::ostringstream out;
  out << state;
  return out.str();
}

// The harness's pty read by libvterm.
class LibvtermTerminal : public TerminalUnderTest {
 public:
  explicit LibvtermTerminal(LibvtermSetup setup) : setup_(std::move(setup)) {}
  std::string name() const override { return "libvterm"; }

  void launch(FakeClock clock, bool pauseFirst) override {
    // The earlier session has to be gone before the next one starts, since the assignment below
    // would end it only after the new program is running.
    session_.reset();
    LaunchOptions options;
    options.clock = clock;
    options.term = setup_.term;
    options.colorterm = setup_.colorterm;
    options.locale = setup_.locale;
    options.extraEnv = setup_.extraEnv;
    options.emulatorUtf8 = setup_.utf8;
    options.lightTheme = setup_.lightTheme;
    session_ = std::make_unique<Session>(options);
    if (pauseFirst) pressPause();
  }
  void type(std::string_view keys) override { session_->send(keys); }
  void pressPause() override { session_->send("\x1b[57362u"); }    // kitty's Pause
  void pressBreak() override { session_->send("\x1b[57362;5u"); }  // and Ctrl+Pause
  Sight look() override {
    // Takes in the output that is waiting, so that the cells show the current state. This needs an
    // earlier launch.
    session_->pump(20);
    Sight sight;
    TextScreen screen;
    screen.rows.assign(25, std::vector<TextCell>(80));
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const Cell c = session_->cell(row, col);
        TextCell& t =
            screen.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
        t.text = c.text;
        t.fg = c.fg;
        // The emulator gives each cell a definite colour, so its default colour is compared by
        // value too and is not rejected as a default.
        t.defaultFg = false;
        t.bg = c.bg;
      }
    }
    sight.text = std::move(screen);
    return sight;
  }
  RunRecord waitEnd(int timeoutMs) override {
    RunRecord record;
    const ExitStatus status = session_->waitExit(timeoutMs);
    record.finished = !status.timedOut;
    record.status = status.exited ? status.code : -1;
    // Both sets of settings go through the same formatting, so equal texts mean equal settings.
    record.ttyBefore = formatTermios(session_->termiosAtStart());
    record.ttyAfter = formatTermios(session_->slaveTermios());
    return record;
  }
  std::string settingSeen() override {
    return "25x80 TERM=" + setup_.term + " COLORTERM=" + setup_.colorterm;
  }
  std::optional<std::string> received() override {
    // Before the first launch there is no session, which differs from a program that has written
    // nothing.
    if (!session_) return std::nullopt;
    return session_->output();
  }
  bool signalProgram(int sig) override {
    if (!session_) return false;
    session_->signalProgram(sig);
    return true;
  }

 private:
  LibvtermSetup setup_;
  std::unique_ptr<Session> session_;
};

// A script that runs, one after another, the commands that the test drops into its directory,
// and records for each the terminal's settings before and after it and its exit status.
constexpr std::string_view kRunnerScript = R"(#!/bin/sh
d="$1"
{ stty size; printf '%s\n%s\n' "${TERM-}" "${COLORTERM-}"; } > "$d/setting.part" 2>&1
mv "$d/setting.part" "$d/setting"
i=1
while :; do
  while [ ! -e "$d/go.$i" ]; do sleep 0.02; done
  stty -g > "$d/before.$i" 2>&1
  sh "$d/cmd.$i"
  s=$?
  stty -g > "$d/after.$i" 2>&1
  echo "$s" > "$d/status.part"
  mv "$d/status.part" "$d/status.$i"
  i=$((i + 1))
done
)";

// A terminal that runs the script above: the runs are started and recorded through files.
class ScriptedTerminal : public TerminalUnderTest {
 public:
  // Puts the runner script into the folder that also carries its orders. For run N it waits for
  // go.N, runs cmd.N and leaves before.N, after.N and status.N. The subclasses start their
  // terminal with this script inside.
  ScriptedTerminal() {
    script_ = dir_.file("runner.sh");
    writeFileAtomically(script_, kRunnerScript);
    ::chmod(script_.c_str(), 0755);
  }

  // Runs after the terminal has gone (the subclasses end it): a run that it cut short
  // leaves the clock wrapper's files behind.
  ~ScriptedTerminal() override {
    // The folder is still there, since members are destroyed only after this body. A run without a
    // status file did not end by itself, and its pid file names the wrapper to clean up after.
    for (int run = 1; run <= run_; ++run) {
      const std::string status = dir_.file("status." + std::to_string(run));
      if (::access(status.c_str(), F_OK) == 0) continue;
      removeFaketimeLeftovers(std::atoi(readFile(dir_.file("pid." + std::to_string(run))).c_str()));
    }
  }

  void launch(FakeClock clock, bool pauseFirst) override {
    launchCommand(programCommand(clock), pauseFirst);
  }

  // Starts a shell command line as the next run.
  void launchCommand(const std::string& command, bool pauseFirst) {
    // Runs count from 1, as in the script. The script looks for the next number only when the run
    // before has ended, so a launch during a run waits for its turn.
    ++run_;
    // The shell that runs the command execs the clock wrapper: its pid is the wrapper's.
    writeFileAtomically(
        dir_.file("cmd." + std::to_string(run_)),
        "echo $$ > '" + dir_.file("pid." + std::to_string(run_)) + "'\n" + command + "\n");
    if (pauseFirst) {
      // Typed ahead: the key waits in the terminal's input until the program reads it.
      pressPause();
      // Gives the key time to pass through the terminal into its input before the program starts.
      // The runner's own loop does not read that input.
      sleepMs(150);
    }
    // Written last, because its appearance starts the run: the command file has to be complete by
    // then.
    writeFileAtomically(dir_.file("go." + std::to_string(run_)), "");
  }

  RunRecord waitEnd(int timeoutMs) override {
    RunRecord record;
    const std::string status = dir_.file("status." + std::to_string(run_));
    const Deadline deadline(timeoutMs);
    while (::access(status.c_str(), F_OK) != 0) {
      // The record goes back with its defaults, as only a finished run fills it in.
      if (deadline.passed()) return record;
      sleepMs(20);
    }
    record.finished = true;
    // The script moves the status file into place as its last step, so once it exists the settings
    // files of the same run are complete.
    record.status = std::atoi(readFile(status).c_str());
    record.ttyBefore = readFile(dir_.file("before." + std::to_string(run_)));
    record.ttyAfter = readFile(dir_.file("after." + std::to_string(run_)));
    return record;
  }

  std::string settingSeen() override {
    std::istringstream lines(readFile(dir_.file("setting")));
    std::string size;
    std::string term;
    std::string colorterm;
    std::getline(lines, size);
    std::getline(lines, term);
    std::getline(lines, colorterm);
    // stty prints rows and columns with a blank between them: "25 80" becomes "25x80", the form
    // that the libvterm terminal reports.
    const std::size_t blank = size.find(' ');
    if (blank != std::string::npos) size = size.substr(0, blank) + "x" + size.substr(blank + 1);
    return size + " TERM=" + term + " COLORTERM=" + colorterm;
  }

 protected:
  // Waits until the runner has started inside the terminal.
  bool waitRunnerStarted(int timeoutMs, const std::function<bool()>& alive) {
    const std::string setting = dir_.file("setting");
    const Deadline deadline(timeoutMs);
    while (::access(setting.c_str(), F_OK) != 0) {
      // Asking whether the terminal is alive ends the wait early when it has died, instead of
      // using up the whole time.
      if (deadline.passed() || !alive()) return false;
      sleepMs(20);
    }
    return true;
  }

  // Holds the script, the files of each run, and the logs and sockets of the subclasses.
  TempDir dir_;
  std::string script_;
  // The number of the latest run, 0 before the first. It has to keep step with the counter in the
  // script.
  int run_ = 0;
};

// Runs a tmux server of its own on a socket in the temporary folder, apart from any other tmux of
// the user. It needs no X server, and its Sight holds text only.
class TmuxTerminal : public ScriptedTerminal {
 public:
  static std::unique_ptr<TerminalUnderTest> start(std::string& whyNot) {
    for (const char* tool : {"tmux", "faketime"}) {
      if (!haveProgram(tool)) {
        whyNot = std::string(tool) + " is not installed";
        return nullptr;
      }
    }
    std::unique_ptr<TmuxTerminal> t(new TmuxTerminal());
    writeFileAtomically(t->dir_.file("tmux.conf"),
                        "set -g default-terminal tmux-256color\n"
                        "set -g status off\n"
                        "set -g escape-time 10\n");
    // tmux hands the last argument to a shell, where the paths stand unquoted. They must therefore
    // hold no blanks, which the pattern of TempDir ensures.
    const ToolRun made =
        t->tmux({"-f", t->dir_.file("tmux.conf"), "new-session", "-d", "-x", "80", "-y", "25", "-s",
                 "rugandor", "sh " + t->script_ + " " + t->dir_.path()});
    if (made.status != 0) {
      whyNot = "tmux did not start: " + made.err;
      return nullptr;
    }
    // Set only now, so that the destructor shuts down a server only if there is one.
    t->started_ = true;
    // tmux puts the session in the background, so there is no child to watch and only the deadline
    // ends this wait.
    if (!t->waitRunnerStarted(10000, [] { return true; })) {
      whyNot = "the shell inside tmux did not start";
      return nullptr;
    }
    return t;
  }

  ~TmuxTerminal() override {
    // Has to happen here: the base destructor then looks for runs that were cut short, and the
    // folder with the socket goes after that.
    if (started_) tmux({"kill-server"});
  }

  std::string name() const override { return "tmux"; }
  // Plain text is collected and sent with -l, which keeps tmux from reading it as key names, while
  // Enter and Escape go by name. Flushing before each of them keeps the order: "ab\rc" is sent as
  // "ab", Enter, "c".
  void type(std::string_view keys) override {
    std::string literal;
    const auto flush = [&] {
      if (!literal.empty()) tmux({"send-keys", "-t", "rugandor", "-l", literal});
      literal.clear();
    };
    for (char ch : keys) {
      if (ch == '\r' || ch == '\x1b') {
        flush();
        tmux({"send-keys", "-t", "rugandor", ch == '\r' ? "Enter" : "Escape"});
      } else {
        literal += ch;
      }
    }
    flush();
  }
  // tmux passes no Pause key on: the fallback combinations, which it sends as ESC ^P, ESC ^B.
  void pressPause() override { tmux({"send-keys", "-t", "rugandor", "C-M-p"}); }
  void pressBreak() override { tmux({"send-keys", "-t", "rugandor", "C-M-b"}); }
  Sight look() override {
    Sight sight;
    // -p writes the pane to standard output and -e keeps the colours as escape sequences, which
    // the parser needs. When the capture fails the Sight stays empty.
    const ToolRun capture = tmux({"capture-pane", "-p", "-e", "-t", "rugandor"});
    if (capture.status == 0) sight.text = parseSgrScreen(capture.out, 25, 80);
    return sight;
  }

 private:
  TmuxTerminal() = default;
  ToolRun tmux(std::vector<std::string> args) {
    // Every call must name the same socket, or it would reach another server.
    args.insert(args.begin(), {"tmux", "-S", dir_.file("tmux.sock")});
    std::vector<std::string> env = plainEnvironment();
    env.emplace_back("TERM=xterm-256color");  // tmux's own client; the panes get tmux-256color
    return runTool(args, env, 5000);
  }
  bool started_ = false;
};

// A terminal window on the X server, driven with real key presses through xdotool.
class XTerminal : public ScriptedTerminal {
 public:
  explicit XTerminal(const XDisplay& display) : env_(display.environment()) {}

  void type(std::string_view keys) override {
    // The key presses go to the window that has the focus, so it is set before each piece of
    // typing.
    focus();
    std::string literal;
    const auto flush = [&] {
      // The pause of 30 ms between keys lets the terminal keep up, and "--" keeps text that begins
      // with a dash from being read as an option.
      if (!literal.empty()) xdotool({"type", "--delay", "30", "--", literal});
      literal.clear();
    };
    for (char ch : keys) {
      if (ch == '\r' || ch == '\x1b') {
        flush();
        xdotool({"key", ch == '\r' ? "Return" : "Escape"});
      } else {
        literal += ch;
      }
    }
    flush();
  }

  Sight look() override {
    Sight sight;
    // Asks for eight bits a channel in PPM on standard output, which is the form that readPpm
    // takes.
    const ToolRun shot =
        runTool({"import", "-silent", "-window", window_, "-depth", "8", "ppm:-"}, env_, 5000);
    if (shot.status == 0) sight.picture = readPpm(shot.out);
    // Without a picture there is nothing to divide, and the grid keeps its default.
    if (sight.picture) sight.grid = gridFor(*sight.picture);
    return sight;
  }

 protected:
  // Starts the terminal and finds its window by the unique title.
  bool open(const std::vector<std::string>& args, const std::vector<std::string>& env,
            std::string& whyNot) {
    // Kept in a member, so that a return with an error still ends the terminal when the object
    // goes.
    process_ = Background(args, env, dir_.file("terminal.log"));
    const Deadline deadline(12000);
    while (window_.empty() && !deadline.passed() && process_.running()) {
      const ToolRun found = xdotool({"search", "--name", "^" + title_ + "$"});
      std::istringstream ids(found.out);
      // Takes the first window found. With no match the stream is empty, window_ stays empty and
      // the loop goes on.
      ids >> window_;
      if (window_.empty()) sleepMs(100);
    }
    if (window_.empty()) {
      whyNot = name() + " opened no window: " + process_.log();
      return false;
    }
    // Shown on screen, or its pixels cannot be read.
    bool visible = false;
    for (int attempt = 0; attempt < 40 && !visible; ++attempt) {
      visible =
          xdotool({"search", "--onlyvisible", "--name", "^" + title_ + "$"}).out.find(window_) !=
          std::string::npos;
      if (!visible) {
        // Asks for the window to be mapped again at every tenth attempt, in case the first request
        // was lost while the window manager was starting.
        if (attempt % 10 == 9) xdotool({"windowmap", window_});
        sleepMs(50);
      }
    }
    if (!visible) {
      whyNot = name() + "'s window is not shown";
      return false;
    }
    if (!waitRunnerStarted(12000, [&] { return process_.running(); })) {
      whyNot = "the shell inside " + name() + " did not start: " + process_.log();
      return false;
    }
    focus();
    return true;
  }
  // With --sync xdotool waits until the focus has changed, so keys sent next do not go to another
  // window.
  void focus() { xdotool({"windowfocus", "--sync", window_}); }
  ToolRun xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return runTool(args, env_, 5000);
  }
  // The pid keeps test processes on one display apart. Terminals started by the same process share
  // the title, and the search could not tell two open ones from each other.
  std::string title_ = "rugandor-under-test-" + std::to_string(::getpid());
  std::vector<std::string> env_;
  std::string window_;
  // As a member of this class it is destroyed, and the terminal stopped, before the destructor of
  // ScriptedTerminal looks for unfinished runs and the folder is removed.
  Background process_;
};

// An xterm whose text and pixels are both read. The text comes from xterm's own print action, so
// its idea of the characters and colours can be checked beside what it draws.
class XtermTerminal : public XTerminal {
 public:
  static std::unique_ptr<TerminalUnderTest> start(const XDisplay& display, std::string& whyNot) {
    for (const char* tool : {"xterm", "faketime", "tic"}) {
      if (!haveProgram(tool)) {
        whyNot = std::string(tool) + " is not installed";
        return nullptr;
      }
    }
    std::unique_ptr<XtermTerminal> t(new XtermTerminal(display));
    // The description of TERM=xterm offers 8 colours; xterm has 16, so it goes by a name
    // whose description says so, compiled into the test's own folder (the system's folders
    // may not have it).
    const std::string terminfo = t->dir_.file("terminfo");
    if (!compileTerminfo(kSixteenColours, t->dir_.file("xterm-16color.src"), terminfo,
                         "x/xterm-16color")) {
      whyNot = "tic could not compile xterm-16color";
      return nullptr;
    }
    // xterm passes its environment on to the shell inside it, which is how the program finds the
    // description of its TERM.
    t->env_.push_back("TERMINFO=" + terminfo);
    // Its built-in font and palette, named so that no X resources of the user change them;
    // Alt sends ESC, the usual setting, so that the fallback keys arrive as ESC ^P and ESC ^B.
    const std::vector<std::string> args = {"xterm",     "-title",
                                           t->title_,   "-geometry",
                                           "80x25+0+0", "-b",
                                           "0",         "+sb",
                                           "-fn",       "fixed",
                                           "-bg",       "black",
                                           "-fg",       "#AAAAAA",
                                           "-xrm",      "XTerm*termName: xterm-16color",
                                           "-xrm",      "XTerm*renderFont: false",
                                           "-xrm",      "XTerm*metaSendsEscape: true",
                                           "-xrm",      "XTerm*color2: #00CD00",
                                           "-xrm",      "XTerm*color6: #00CDCD",
                                           "-xrm",      "XTerm*color9: #FF0000",
                                           "-xrm",      "XTerm*color10: #00FF00",
                                           "-xrm",      "XTerm*color12: #5C5CFF",
                                           "-xrm",      "XTerm*color14: #00FFFF",
                                           // Shift+Home prints the screen, text with its
                                           // colours as SGR sequences, into a file.
                                           "-xrm",      kPrintKey,
                                           "-xrm",      "XTerm*printOptsImmediate: 1",
                                           "-xrm",      "XTerm*printModeImmediate: 2",
                                           "-xrm",      "XTerm*printFileImmediate: " +
                                                            t->dir_.file(kPrintPrefix),
                                           "-e",        "sh",
                                           t->script_,  t->dir_.path()};
    if (!t->open(args, t->env_, whyNot)) return nullptr;
    return t;
  }
  std::string name() const override { return "xterm"; }
  // Its pixels, and its text with colours as its print-immediate action writes it.
  Sight look() override {
    // The screenshot comes first and the print after it, so on a screen that changes meanwhile the
    // two may differ.
    Sight sight = XTerminal::look();
    sight.text = printScreen();
    return sight;
  }
  // xterm sends nothing for Pause and Ctrl+Pause: the fallback combinations.
  void pressPause() override {
    focus();
    xdotool({"key", "ctrl+alt+p"});
  }
  void pressBreak() override {
    focus();
    xdotool({"key", "ctrl+alt+b"});
  }

 private:
  using XTerminal::XTerminal;

  // The setaf string gives 3n for the first eight colours and 9n for the others: colour 4 is sent
  // as ESC [34m, and colour 12 as ESC [94m, since 12 - 8 = 4. SgrState::apply turns these back
  // into the same indexes.
  static constexpr std::string_view kSixteenColours =
      "xterm-16color|xterm with 16 colours,\n"
      "\tcols#80, lines#24, colors#16, pairs#256,\n"
      "\tbold=\\E[1m, sgr0=\\E[m, clear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n"
      "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m,\n";
  static constexpr const char* kPrintKey = "XTerm*VT100.translations: #override "
                                          "Shift<Key>Home: print-immediate()";
  // Used both for xterm's option and for finding the prints again, so no other file in the folder
  // may begin with it.
  static constexpr const char* kPrintPrefix = "screen.";

  // The files of earlier prints: xterm names each after the time of day, to the second.
  std::vector<std::string> printFiles() const {
    std::vector<std::string> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path(), ignored)) {
      if (entry.path().filename().string().rfind(kPrintPrefix, 0) == 0) {
        files.push_back(entry.path().string());
      }
    }
    return files;
  }

  // Has xterm print its screen and reads the print once all 25 rows are in.
  std::optional<TextScreen> printScreen() {
    // Earlier prints go first: one left over has its 25 rows already and would be taken for the
    // new one.
    for (const std::string& old : printFiles()) std::filesystem::remove(old);
    focus();
    // The key is bound to the print action in xterm's translations, so the program does not
    // receive it.
    xdotool({"key", "shift+Home"});
    const Deadline deadline(3000);
    while (!deadline.passed()) {
      for (const std::string& file : printFiles()) {
        const std::string print = readFile(file);
        // The file can be seen while xterm is still writing it. Fewer than 25 line ends mean that
        // rows are missing, and it is read again a little later.
        if (std::count(print.begin(), print.end(), '\n') >= 25) {
          return parseSgrScreen(print, 25, 80);
        }
      }
      sleepMs(10);
    }
    // look() then returns the picture alone.
    return std::nullopt;
  }
};

// A kitty window that is given real Pause keys, and whose text is asked for over its remote
// control socket.
class KittyTerminal : public XTerminal {
 public:
  static std::unique_ptr<TerminalUnderTest> start(const XDisplay& display, std::string& whyNot) {
    for (const char* tool : {"kitty", "faketime"}) {
      if (!haveProgram(tool)) {
        whyNot = std::string(tool) + " is not installed";
        return nullptr;
      }
    }
    std::unique_ptr<KittyTerminal> t(new KittyTerminal(display));
    // A copy, so that these additions reach only kitty and what runs in it, while xdotool and the
    // remote control calls keep the plain display environment.
    std::vector<std::string> env = t->env_;
    env.emplace_back("LIBGL_ALWAYS_SOFTWARE=1");  // Xvfb has no GPU: Mesa's software renderer
    // Its configuration and cache are kept in the temporary folder, so the user's files play no
    // part and all of it goes with the folder.
    env.push_back("KITTY_CONFIG_DIRECTORY=" + t->dir_.path());
    env.push_back("KITTY_CACHE_DIRECTORY=" + t->dir_.path());
    env.push_back("XDG_RUNTIME_DIR=" + t->dir_.path());
    const std::vector<std::string> args = {"kitty",
                                           "--config",
                                           "NONE",
                                           "--title",
                                           t->title_,
                                           "--listen-on",
                                           t->socket(),
                                           "-o",
                                           "allow_remote_control=yes",
                                           "-o",
                                           "initial_window_width=80c",
                                           "-o",
                                           "initial_window_height=25c",
                                           "-o",
                                           "remember_window_size=no",
                                           "-o",
                                           "window_padding_width=0",
                                           "-o",
                                           "placement_strategy=top-left",
                                           "-o",
                                           "background=#000000",
                                           "-o",
                                           "foreground=#AAAAAA",
                                           "-o",
                                           "enable_audio_bell=no",
                                           "-o",
                                           "update_check_interval=0",
                                           "-o",
                                           "linux_display_server=x11",
                                           "-o",
                                           "cursor_blink_interval=0",
                                           "sh",
                                           t->script_,
                                           t->dir_.path()};
    if (!t->open(args, env, whyNot)) return nullptr;
    return t;
  }
  std::string name() const override { return "kitty"; }
  // Real key presses: kitty reports Pause and Ctrl+Pause.
  void pressPause() override {
    focus();
    xdotool({"key", "Pause"});
  }
  void pressBreak() override {
    focus();
    xdotool({"key", "ctrl+Pause"});
  }
  Sight look() override {
    Sight sight = XTerminal::look();
    const ToolRun text =
        runTool({"kitty", "@", "--to", socket(), "get-text", "--ansi"}, env_, 5000);
    // When the request fails, the Sight still has the pixels.
    if (text.status == 0) sight.text = parseSgrScreen(text.out, 25, 80);
    return sight;
  }

 private:
  using XTerminal::XTerminal;
  // kitty listens on this address and look() asks there, so both take it from here.
  std::string socket() const { return "unix:" + dir_.file("kitty.sock"); }
};

}  // namespace

std::unique_ptr<TerminalUnderTest> startLibvterm(std::string& whyNot,
                                                 const LibvtermSetup& setup) {
  if (!haveProgram("faketime")) {
    whyNot = "faketime is not installed";
    return nullptr;
  }
  // Only faketime had to be installed, as the emulator is part of the harness. No program runs
  // until launch().
  return std::make_unique<LibvtermTerminal>(setup);
}

std::unique_ptr<TerminalUnderTest> startTmux(std::string& whyNot) {
  return TmuxTerminal::start(whyNot);
}

std::unique_ptr<TerminalUnderTest> startXterm(const XDisplay& display, std::string& whyNot) {
  return XtermTerminal::start(display, whyNot);
}

std::unique_ptr<TerminalUnderTest> startKitty(const XDisplay& display, std::string& whyNot) {
  return KittyTerminal::start(display, whyNot);
}

}  // namespace rug::e2e
