// The tokenizer family: PARSE0 splits a line into fields (and sets the delimiter set),
// PARSE1 and PARSE2 hand out a field or the rest of the line, PARSEI/PARSI4/PARSER/PARSI2/
// PARSR2 hand out a field as a number, and INTV/INTV4/REALV turn up to 16 characters of
// text into a number.
//
// Character positions are 1-based. The routines look at STR as blank-padded: a position
// beyond the end of STR reads as a blank, so a caller may pass a length N larger than the
// text it hands over.
//
// The scan results and the delimiter set are one global record that lasts from call to call
// (read it with parse_state()). One scan is current at a time; the routines are not
// re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recio/Table.h"
#include "recio/Text.h"

namespace util {

constexpr int16_t MAXSCAN = 250;   // characters a scan looks at
constexpr int16_t MAXFIELDS = 26;  // fields a scan records
constexpr int16_t MAXDELIM = 8;    // characters of the delimiter set

struct ParseState {
    recio::Text<MAXDELIM> DELIMS;  // delimiter characters, the first NDELIM in use
    int16_t NDELIM = 0;
    // Set at program start: the next scan first installs the default delimiter set (a
    // single comma). Modes -1 and -2 clear it, so a set chosen before the first scan stays.
    bool reset_request = true;
    int16_t NFLD = 0;    // fields found by the last scan
    int16_t MAXFLD = 0;  // field limit of the last scan
    int16_t NORIG = 0;   // length passed to the last scan, before the limit of 250
    int16_t NSCAN = 0;   // scan length N of the last scan, after the limit of 250
    // Field i starts at ISTART(i): its first character, or the position just after the
    // delimiter or quote that opened it. Its text runs from IFIRST(i) to ILAST(i) when
    // HASTXT(i) is set; a field without text has IFIRST = ILAST = NSCAN.
    recio::Table<int16_t, 1, MAXFIELDS> ISTART;
    recio::Table<int16_t, 1, MAXFIELDS> IFIRST;
    recio::Table<int16_t, 1, MAXFIELDS> ILAST;
    recio::Table<bool, 1, MAXFIELDS> HASTXT;
};

// N (in/out): characters of STR to look at. Negative: the call does nothing at all. Above
// 250: lowered to 250, in the caller's variable too.
// MODE -1: the delimiter set becomes the first min(N, 8) characters of STR (N = 0 leaves
//          the set unchanged).
// MODE -2: the delimiter set becomes a comma followed by the first min(N, 7) characters.
// MODE -3: the delimiter set becomes the single comma.
// MODE >= 0: scan STR, recording at most min(MODE, 26) fields.
// MODE below -3: the call does nothing.
// Modes -1 to -3 make no scan; the results of the previous scan stay.
void PARSE0(int16_t& N, std::string_view STR, int16_t MODE);

// Field IFLD of the last scan into DEST (LDEST characters, blank-padded); LOUT its length,
// 0 for an empty result (no such field, a field without text, or a single blank or tab).
void PARSE1(std::string_view STR, int16_t LDEST, int16_t& LOUT, char* DEST, int16_t IFLD);
template <std::size_t N>
void PARSE1(std::string_view STR, int16_t& LOUT, recio::Text<N>& DEST, int16_t IFLD) {
    static_assert(N <= 32767);
    PARSE1(STR, static_cast<int16_t>(N), LOUT, DEST.data(), IFLD);
}

// The scanned text from the start of field IFLD up to the length passed to the scan (NORIG),
// into DEST; LOUT is the position of its last non-blank character.
void PARSE2(std::string_view STR, int16_t LDEST, int16_t& LOUT, char* DEST, int16_t IFLD);

// Field IFLD as a number. One leading "#" is skipped; a field without text reads as one
// blank. LERR is true when no value could be taken; the result is then 0 (PARSEI, PARSI4,
// PARSER) or the default (PARSI2, PARSR2). PARSI2 and PARSR2 accept any field up to the
// scan's field limit and give the default, without error, for a field that starts with a
// blank (and so for a missing one).
void PARSEI(std::string_view STR, bool& LERR, int16_t& IVAL, int16_t IFLD);
void PARSI4(std::string_view STR, bool& LERR, int32_t& IVAL, int16_t IFLD);
void PARSER(std::string_view STR, bool& LERR, float& RVAL, int16_t IFLD);
void PARSI2(std::string_view STR, bool& LERR, int16_t IDEF, int16_t& IVAL, int16_t IFLD);
void PARSR2(std::string_view STR, bool& LERR, float RDEF, float& RVAL, int16_t IFLD);

// The first N characters of STR (1 <= N <= 16) read as an integer (I16) or a real (F16.0):
// blanks anywhere are ignored, a sign may lead, all blanks give 0. LERR is true for N out
// of range, a character the number cannot hold or a value outside the target's range; the
// result is then left as it was. REALV takes a lone "." as 0.0.
void INTV(bool& LERR, int16_t N, std::string_view STR, int16_t& IVAL);
void INTV4(bool& LERR, int16_t N, std::string_view STR, int32_t& IVAL);
void REALV(bool& LERR, int16_t N, std::string_view STR, float& RVAL);

// Back to the program-start state: reset request set, empty delimiter set, no scan.
void reset_tokenizer();
// The tokenizer record, read only.
const ParseState& parse_state();

}  // namespace util
