// The codes of the keys as the program reads them (core/key.hpp): a key that types a
// character has that character's code; a key without a character has its extended key code
// (the scan code of the PC keyboard). Constants only, nothing but the standard library.
#pragma once

#include <cstdint>

namespace rug {

// Keys that type a character. Ctrl with a letter gives 1 to 26, so Backspace, Tab and
// Enter are Ctrl+H, Ctrl+I and Ctrl+M.
namespace key {

inline constexpr std::uint8_t kNull = 0;  // the character 0 (a byte of a redirected input)
inline constexpr std::uint8_t kCtrlA = 1;
inline constexpr std::uint8_t kCtrlB = 2;
inline constexpr std::uint8_t kCtrlC = 3;
inline constexpr std::uint8_t kCtrlD = 4;
inline constexpr std::uint8_t kCtrlE = 5;
inline constexpr std::uint8_t kCtrlF = 6;
inline constexpr std::uint8_t kCtrlG = 7;
inline constexpr std::uint8_t kCtrlH = 8;
inline constexpr std::uint8_t kCtrlI = 9;
inline constexpr std::uint8_t kCtrlJ = 10;
inline constexpr std::uint8_t kCtrlK = 11;
inline constexpr std::uint8_t kCtrlL = 12;
inline constexpr std::uint8_t kCtrlM = 13;
inline constexpr std::uint8_t kCtrlN = 14;
inline constexpr std::uint8_t kCtrlO = 15;
inline constexpr std::uint8_t kCtrlP = 16;
inline constexpr std::uint8_t kCtrlQ = 17;
inline constexpr std::uint8_t kCtrlR = 18;
inline constexpr std::uint8_t kCtrlS = 19;
inline constexpr std::uint8_t kCtrlT = 20;
inline constexpr std::uint8_t kCtrlU = 21;
inline constexpr std::uint8_t kCtrlV = 22;
inline constexpr std::uint8_t kCtrlW = 23;
inline constexpr std::uint8_t kCtrlX = 24;
inline constexpr std::uint8_t kCtrlY = 25;
inline constexpr std::uint8_t kCtrlZ = 26;
inline constexpr std::uint8_t kBackspace = kCtrlH;
inline constexpr std::uint8_t kTab = kCtrlI;
inline constexpr std::uint8_t kLineFeed = kCtrlJ;  // also Ctrl+Enter
inline constexpr std::uint8_t kEnter = kCtrlM;
inline constexpr std::uint8_t kEsc = 27;  // also Ctrl+[
inline constexpr std::uint8_t kCtrlBackslash = 28;
inline constexpr std::uint8_t kCtrlRightBracket = 29;
inline constexpr std::uint8_t kCtrlCaret = 30;
inline constexpr std::uint8_t kCtrlUnderscore = 31;
inline constexpr std::uint8_t kCtrlBackspace = 127;
inline constexpr std::uint8_t kSuperscriptTwo = 253;  // the small raised 2 of the screen

}  // namespace key

// Keys without a character: their extended key codes. Where the keys of a run have codes
// one after another, the first and the last of the run are named.
namespace extkey {

inline constexpr std::uint8_t kCtrl2 = 3;  // the null character
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kAltQ = 16;  // Alt+Q, W, E, R, T, Y, U, I, O, P: 16 to 25
inline constexpr std::uint8_t kAltP = 25;
inline constexpr std::uint8_t kAltA = 30;  // Alt+A, S, D, F, G, H, J, K, L: 30 to 38
inline constexpr std::uint8_t kAltL = 38;
inline constexpr std::uint8_t kAltZ = 44;  // Alt+Z, X, C, V, B, N, M: 44 to 50
inline constexpr std::uint8_t kAltM = 50;
inline constexpr std::uint8_t kF1 = 59;  // F1 to F10: 59 to 68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kShiftF1 = 84;  // Shift+F1 to Shift+F10: 84 to 93
inline constexpr std::uint8_t kShiftF10 = 93;
inline constexpr std::uint8_t kCtrlF1 = 94;  // Ctrl+F1 to Ctrl+F10: 94 to 103
inline constexpr std::uint8_t kCtrlF10 = 103;
inline constexpr std::uint8_t kAltF1 = 104;  // Alt+F1 to Alt+F10: 104 to 113
inline constexpr std::uint8_t kAltF10 = 113;
inline constexpr std::uint8_t kCtrlPrintScreen = 114;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPageDown = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kAlt1 = 120;  // Alt+1 to Alt+9, then Alt+0: 120 to 129
inline constexpr std::uint8_t kAlt9 = 128;
inline constexpr std::uint8_t kAlt0 = 129;
inline constexpr std::uint8_t kAltMinus = 130;
inline constexpr std::uint8_t kAltEquals = 131;
inline constexpr std::uint8_t kCtrlPageUp = 132;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftF11 = 135;
inline constexpr std::uint8_t kShiftF12 = 136;
inline constexpr std::uint8_t kCtrlF11 = 137;
inline constexpr std::uint8_t kCtrlF12 = 138;
inline constexpr std::uint8_t kAltF11 = 139;
inline constexpr std::uint8_t kAltF12 = 140;

}  // namespace extkey

}  // namespace rug
