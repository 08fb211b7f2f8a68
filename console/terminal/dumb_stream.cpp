/*
 * Builds the bytes for a terminal whose cursor only moves back, from a record of what stands on
 * the current line. That line shows a loop's pass, or printed text with perhaps an entry after it,
 * never a pass and an entry together. Printed text closes either one first, and a new entry closes
 * the pass. The methods only return bytes, so the record holds only if the caller sends them in
 * order.
 */
#include "console/terminal/dumb_stream.hpp"

#include <algorithm>
#include <cstdint>

namespace rug {

namespace {

std::size_t lineEnds(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
       at = text.find("\r\n", at + 2)) {
    ++count;
  }
  return count;
}

}  // namespace

std::string DumbStream::encoded(std::string_view codes) const {
  static const ScreenCharset utf8;
  std::string bytes;
  (charset_ != nullptr ? *charset_ : utf8).appendEncoded(codes, bytes);
  return bytes;
}

// Counts columns for the blanks that cover an older, longer line: a UTF-8 é is two bytes but one
// cell.
std::size_t DumbStream::cells(std::string_view bytes) const {
  if (charset_ != nullptr && !charset_->utf8()) return bytes.size();
  return static_cast<std::size_t>(std::count_if(bytes.begin(), bytes.end(), [](char b) {
    return (static_cast<std::uint8_t>(b) & 0xC0) != 0x80;  // one per character, not per byte
  }));
}

// The loop's pass on display is over: its held line end goes out.
void DumbStream::closeLine(std::string& out) {
  if (passShown_ && lineEndHeld_) out += "\r\n";
  // Once the held line end is out, the cursor's line is empty; without one, the pass's last line
  // stays the current line, which later text extends and redraw() repeats.
  if (passShown_) line_ = lineEndHeld_ ? std::string() : passTail_;
  passShown_ = false;
  lineEndHeld_ = false;
}

void DumbStream::noteSent(std::string_view text) {
  const std::size_t end = text.rfind("\r\n");
  if (end == std::string_view::npos) {
    line_ += text;
  } else {
    line_.assign(text.substr(end + 2));
  }
}

// Backspace moves without erasing, and going forward sends the characters already on display
// again. A forward move must not go beyond the end of entry_, since entryAt_ becomes `place`
// whatever was sent.
void DumbStream::entryMoveTo(std::size_t place, std::string& out) {
  for (; entryAt_ > place; --entryAt_) out += '\b';
  if (entryAt_ < place) {
    out += encoded(std::string_view(entry_).substr(entryAt_, place - entryAt_));
    entryAt_ = place;
  }
}

// The entry is done: the cursor goes to its end, where the text carries on, and the text's
// copy of the line, which is on display already, is dropped.
void DumbStream::closeEntry(std::string_view& text, std::string& out) {
  if (!entryShown_) return;
  entryShown_ = false;
  entryMoveTo(entry_.size(), out);
  const std::string line = encoded(entry_);
  line_ += line;
  // Text that does not begin with the entry is sent whole.
  if (text.substr(0, line.size()) == line) text.remove_prefix(line.size());
}

std::string DumbStream::present(std::string_view text, int bells, bool passEnd, long long nowMs) {
  std::string out;
  if (!text.empty()) closeEntry(text, out);
  if (passEnd && !text.empty()) {
    // For "a\r\nb\r\nc\r\n" the head is "a\r\nb\r\n" and the tail "c". The last line end is held
    // back so that the cursor stays on the tail's line, where a carriage return can reach its
    // start.
    const bool endsLine = text.ends_with("\r\n");
    const std::string_view body = endsLine ? text.substr(0, text.size() - 2) : text;
    const std::size_t cut = body.rfind("\r\n");
    const std::string_view head = cut == std::string_view::npos ? std::string_view{}
                                                                : body.substr(0, cut + 2);
    const std::string_view tail = cut == std::string_view::npos ? body : body.substr(cut + 2);
    const std::size_t headLines = lineEnds(head);
    const bool sameShape = passShown_ && endsLine == lineEndHeld_ && headLines == passHeadLines_;
    const auto lines = static_cast<long long>(headLines) + 1;
    const bool headHolds = head == passHead_ || nowMs - passAtMs_ < kDumbPassMs * lines;
    // A tail that comes too early is skipped and passTail_ left alone, so the next pass is still
    // compared with what is on display.
    if (sameShape && headHolds) {
      // Only the last line moves: back to its start, the new line, blanks over the rest.
      // Lines above that changed wait for the next pass written whole.
      if (tail != passTail_ && nowMs - tailAtMs_ >= kDumbLineMs) {
        out += '\r';
        out += tail;
        const std::size_t was = cells(passTail_);
        const std::size_t now = cells(tail);
        if (was > now) out.append(was - now, ' ');
        passTail_.assign(tail);
        tailAtMs_ = nowMs;
      }
    } else {
      closeLine(out);
      out += head;
      out += tail;
      passShown_ = true;
      passHead_.assign(head);
      passHeadLines_ = headLines;
      passTail_.assign(tail);
      lineEndHeld_ = endsLine;
      passAtMs_ = nowMs;
      tailAtMs_ = nowMs;
    }
  } else if (!text.empty()) {
    closeLine(out);
    out += text;
    noteSent(text);
  }
  out.append(static_cast<std::size_t>(std::max(bells, 0)), '\a');
  return out;
}

std::string DumbStream::echoEntry(std::string_view line, std::size_t cursor) {
  std::string out;
  if (!entryShown_) {
    closeLine(out);
    entryShown_ = true;
    entry_.clear();
    entryAt_ = 0;
  }
  if (line != entry_) {
    // Only the part after the common start is sent. From "hello" to "help", with the cursor at the
    // end: two backspaces, "p", a blank over the old "o", then one backspace to stand after "p".
    const auto differ = std::mismatch(line.begin(), line.end(), entry_.begin(), entry_.end());
    const auto common = static_cast<std::size_t>(differ.first - line.begin());
    entryMoveTo(common, out);
    out += encoded(line.substr(common));
    std::size_t end = line.size();
    if (entry_.size() > line.size()) {
      out.append(entry_.size() - line.size(), ' ');
      end = entry_.size();
    }
    // After the blanks the cursor can stand beyond the new entry's end; the last move brings it
    // back.
    entryAt_ = end;
    entry_.assign(line);
  }
  entryMoveTo(std::min(cursor, entry_.size()), out);
  return out;
}

std::string DumbStream::redraw() {
  std::string out = "\r";
  if (passShown_) {
    out += passHead_;
    out += passTail_;
    return out;
  }
  out += line_;
  if (entryShown_) {
    const std::size_t cursor = entryAt_;
    // The line just sent ends where the entry starts, so counting from 0 makes the first move send
    // the whole entry and the second step back to the cursor.
    entryAt_ = 0;
    entryMoveTo(entry_.size(), out);
    entryMoveTo(cursor, out);
  }
  return out;
}

std::string DumbStream::finish() {
  std::string out;
  std::string_view none;
  closeEntry(none, out);
  closeLine(out);
  return out;
}

}  // namespace rug
