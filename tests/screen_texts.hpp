// The texts the program's screens show, as the tests expect to find them: written out once,
// here, letter by letter, and never taken from the program's own constants, so that a change
// of a screen shows up as a failing test.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rug::texts {

// ---- The title --------------------------------------------------------------------------
// The banner, rows 5 to 10, each 74 columns wide (trailing blanks included).
inline const std::vector<std::string> kBannerRows = {
    "      ***** ***** *****    ***** *   * ***** ***** *   * ***   ***** *****",
    "      *   * *   * *   *    *   * *   * *     *   * **  * *  *  *   * *   *",
    "      *   * *   * *   *    *   * *   * *     *   * **  * *   * *   * *   *",
    "      *   * ***   *****    ***   *   * *  ** ***** * * * *   * *   * ***  ",
    "      *   * *  *  *   *    *  *  *   * *   * *   * *  ** *  *  *   * *  * ",
    "      ***** *   * *   *    *   * ***** ***** *   * *   * ***   ***** *   *",
};
inline constexpr int kBannerTop = 5;
// Row 15 of the title, and its words alone (as a redirected run writes them on a line).
inline const std::string kInvitation = "                         PREMI UN TASTO PER COMINCIARE";
inline const std::string kInvitationWords = "PREMI UN TASTO PER COMINCIARE";
// The start of the notice on a terminal smaller than 80x24.
inline const std::string kNoticeStart = "Il terminale \xC3\xA8 troppo piccolo:";
// Row 25 after Ctrl+T: the function-key labels.
inline const std::string kSoftKeys =
    "1       2       3       4       5       6       7       8       9       10";

// ---- The entry ---------------------------------------------------------------------------
// Each prompt as written, its blank included: typing starts right after it.
inline const std::string kPayPrompt = "Quanto guadagni all'anno? Euro ";
inline const std::string kDaysPrompt = "Quanti giorni lavori all'anno? ";
inline const std::string kHoursPrompt = "Quante ore lavori al giorno? ";
// The hints from column 40 of the days and hours rows.
inline constexpr int kHintColumn = 40;
inline const std::string kDaysHint = "(mediamente sono 272)";
inline const std::string kHoursHint = "(mediamente sono 8)";

// ---- The summary and the live counter ---------------------------------------------------
inline const std::string kLiveLine = "Ora stai guadagnando Euro";
// Rows 13 to 15 under the summary.
inline const std::vector<std::string> kOptionRows = {
    "Opzioni: 'ESC' Esci dal programma",
    "         ' M ' Modifica i soli dati temporali",
    "         ' R ' Modifica tutti i dati",
};
inline constexpr int kOptionsTop = 13;
// The summary of 27200 a year, 272 days and 8 hours, with the live counter's first pass on
// it at 09:05:03 on 07/03/2024: rows 1 to 9 and 12 to 15 (10 and 11 hold the credits).
inline const std::vector<std::pair<int, std::string>> kSummaryRows = {
    {1, "Data: 07/03/2024 - Ora: 09:05:03"},
    {2, "Ora stai guadagnando Euro         0.00 (Euro         0.00000000)"},
    {3, ""},
    {4, "Guadagno al mese:    Euro      2235.62"},
    {5, "Guadagno al giorno:  Euro        74.52"},
    {6, "Guadagno all'ora:    Euro        12.50"},
    {7, "Guadagno al minuto:  Euro         0.21"},
    {8, "Guadagno al secondo: Euro         0.0035"},
    {9, ""},
    {12, ""},
    {13, "Opzioni: 'ESC' Esci dal programma"},
    {14, "         ' M ' Modifica i soli dati temporali"},
    {15, "         ' R ' Modifica tutti i dati"},
};
// The starts of the two credit rows.
inline const std::string kCreditsStart = "ORA RUGANDOR ";
inline const std::string kSecondCreditStart = "Scritto per chi lavora";

// ---- Stops -------------------------------------------------------------------------------
inline const std::string kBreak = "*Break*";
inline const std::string kHitAnyKey = "Hit any key to return to system";
inline const std::string kPastEnd = "Input past end of file";

// A text as a screen row reads once its trailing blanks are trimmed.
inline std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace rug::texts
