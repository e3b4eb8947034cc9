// The tokenizer and its field routines: one scan records where each field of a line lies,
// the other routines hand the fields out.
#include "util/PARSE0.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace util {

namespace {

constinit ParseState STATE;

constexpr char TAB = '\t';

// Character at 1-based position pos of STR; positions beyond its end read as blanks.
char char_at(std::string_view STR, int32_t pos) {
    return pos >= 1 && static_cast<std::size_t>(pos) <= STR.size()
               ? STR[static_cast<std::size_t>(pos - 1)]
               : ' ';
}

void install_default_delimiters() {
    STATE.DELIMS = ",";
    STATE.NDELIM = 1;
}

// The delimiter set becomes the first characters of STR, up to 8 in all; with lead_comma a
// comma comes first.
void set_delimiters(int16_t N, std::string_view STR, bool lead_comma) {
    int16_t at = 0;
    recio::Text<MAXDELIM> set;
    if (lead_comma) set(++at) = ',';
    for (int16_t k = 1; k <= N && at < MAXDELIM; ++k) set(++at) = char_at(STR, k);
    STATE.DELIMS = set;
    STATE.NDELIM = at;
}

// One scan of the first n characters of a text (n already limited to 250).
class Scanner {
public:
    // Every character's part in the scan is looked up, in the order of precedence: a blank
    // or a tab is never a delimiter, and a delimiter is one even where it is "!" or a quote.
    Scanner(std::string_view str, int16_t n) : str_(str), n_(n), kind_(KINDS) {
        for (int16_t k = 1; k <= STATE.NDELIM; ++k) {
            Kind& d = kind_[static_cast<unsigned char>(STATE.DELIMS(k))];
            if (d != Kind::Blank) d = Kind::Delimiter;
        }
    }

    void run() {
        int16_t i = 1;
        while (i <= n_) {
            i = step(i);
            if (i == 0) return;
        }
    }

private:
    enum class Kind : uint8_t { Text, Blank, Delimiter, Comment, Quote };
    // The characters' parts without the delimiters.
    static constexpr std::array<Kind, 256> KINDS = [] {
        std::array<Kind, 256> k{};
        k['!'] = Kind::Comment;
        k['\''] = k['"'] = Kind::Quote;
        k[' '] = k[TAB] = Kind::Blank;
        return k;
    }();

    // Handles the character at position i; returns the next position, 0 when the scan ends.
    int16_t step(int16_t i) {
        const int16_t next = static_cast<int16_t>(i + 1);
        const char c = at(i);
        const bool after_text = prev_text_;
        prev_text_ = false;
        switch (kind_[static_cast<unsigned char>(c)]) {
            case Kind::Blank:
                // A blank ends an unquoted field only right after its text; blanks that
                // follow a delimiter leave the field it opened waiting for text.
                if (after_text) open_ = false;
                return next;
            case Kind::Delimiter:
                // A line that starts with a delimiter has an empty field 1 at that delimiter.
                if (STATE.NFLD == 0 && !record(i)) return 0;
                if (!record(next)) return 0;
                open_ = true;
                return next;
            case Kind::Comment:
                return 0;  // the rest of the line is a comment
            case Kind::Quote:
                return quoted(i, c);
            case Kind::Text:
                break;
        }
        if (!open_) {
            if (!record(i)) return 0;
            open_ = true;
        }
        // The field's text runs on over the text characters that follow.
        int16_t last = i;
        while (last < n_ && kind_[static_cast<unsigned char>(at(last + 1))] == Kind::Text) ++last;
        add_text(i);
        STATE.ILAST(STATE.NFLD) = last;
        prev_text_ = true;
        return static_cast<int16_t>(last + 1);
    }

    // Quoted text: everything up to the same quote character again is the field's text,
    // blanks, delimiters and "!" included. It fills a field that a delimiter opened and that
    // has no text yet, or else makes a new field; either way the field starts just after the
    // quote. Without a closing quote the field stays without text and the scan ends.
    int16_t quoted(int16_t i, char quote) {
        const int16_t start = static_cast<int16_t>(i + 1);
        if (open_ && !STATE.HASTXT(STATE.NFLD)) {
            STATE.ISTART(STATE.NFLD) = start;
        } else if (!record(start)) {
            return 0;
        }
        open_ = false;
        int16_t close = start;
        while (close <= n_ && at(close) != quote) ++close;
        if (close > n_) return 0;
        for (int16_t k = start; k < close; ++k) add_text(k);
        return static_cast<int16_t>(close + 1);
    }

    // The character at position i, 1 to n_: the scan never looks past the text it was given.
    char at(int32_t i) const { return str_[static_cast<std::size_t>(i - 1)]; }

    // Records a new field starting at position start, without text; false when the field
    // limit is reached and the scan ends instead.
    bool record(int16_t start) {
        if (STATE.NFLD >= STATE.MAXFLD) return false;
        ++STATE.NFLD;
        STATE.ISTART(STATE.NFLD) = start;
        return true;
    }

    void add_text(int16_t i) {
        const int16_t f = STATE.NFLD;
        if (!STATE.HASTXT(f)) {
            STATE.HASTXT(f) = true;
            STATE.IFIRST(f) = i;
        }
        STATE.ILAST(f) = i;
    }

    std::string_view str_;
    int16_t n_;
    std::array<Kind, 256> kind_;
    bool open_ = false;       // the last recorded field is unquoted and takes more text
    bool prev_text_ = false;  // the previous character was text of an unquoted field
};

void scan(int16_t N, std::string_view STR, int16_t MODE) {
    if (STATE.reset_request) {
        STATE.reset_request = false;
        install_default_delimiters();
    }
    STATE.MAXFLD = std::min(MODE, MAXFIELDS);
    STATE.NORIG = N;
    const int16_t n = std::min(N, MAXSCAN);
    STATE.NSCAN = n;
    STATE.NFLD = 0;
    // Every field the scan does not find starts at N, without text.
    STATE.ISTART.v.fill(n);
    STATE.IFIRST.v.fill(n);
    STATE.ILAST.v.fill(n);
    STATE.HASTXT.v.fill(false);
    // Blanks and tabs after the last other character change nothing the scan records, and
    // positions past the end of STR read as blanks: the scan stops before them.
    const std::string_view looked_at = STR.substr(0, static_cast<std::size_t>(n));
    const std::string_view scanned =
        recio::strip_trailing(recio::strip_trailing(looked_at), recio::BLANK_OR_TAB);
    Scanner s(STR, static_cast<int16_t>(scanned.size()));
    s.run();
}

// Copies positions from..from+len-1 of STR into DEST (blanks beyond the end of STR) and
// fills DEST up to LDEST with blanks.
void copy_padded(std::string_view STR, int32_t from, int32_t len, char* DEST, int16_t LDEST) {
    if (from < 1) {
        for (int32_t k = 0; k < LDEST; ++k) DEST[k] = k < len ? char_at(STR, from + k) : ' ';
        return;
    }
    const auto size = static_cast<int32_t>(STR.size());
    const int32_t held = std::clamp(std::min(len, size - from + 1), 0, static_cast<int32_t>(LDEST));
    if (held > 0) std::memcpy(DEST, STR.data() + from - 1, static_cast<std::size_t>(held));
    std::memset(DEST + held, ' ', static_cast<std::size_t>(LDEST - held));
}

void empty_result(int16_t LDEST, int16_t& LOUT, char* DEST) {
    LOUT = 0;
    for (int32_t k = 0; k < LDEST; ++k) DEST[k] = ' ';
}

// A field's text for the number routines: a field without text reads as one blank, and one
// leading "#" is skipped. The text is copied, since it may reach beyond the end of STR.
struct FieldText {
    std::array<char, MAXSCAN + 1> buf{};
    int16_t len = 0;
    bool hash_skipped = false;
    std::string_view view() const { return {buf.data(), static_cast<std::size_t>(len)}; }
};

FieldText field_text(std::string_view STR, int16_t IFLD) {
    FieldText t;
    if (!STATE.HASTXT(IFLD)) {
        t.buf[0] = ' ';
        t.len = 1;
    } else {
        for (int32_t p = STATE.IFIRST(IFLD); p <= STATE.ILAST(IFLD); ++p)
            t.buf[static_cast<std::size_t>(t.len++)] = char_at(STR, p);
    }
    if (t.buf[0] == '#') {
        t.hash_skipped = true;
        std::copy(t.buf.begin() + 1, t.buf.begin() + t.len, t.buf.begin());
        --t.len;
    }
    return t;
}

// The shared steps of the number routines. with_default: the field may lie up to the scan's
// field limit, and a field that starts with a blank (unless a "#" was skipped) gives the
// default. convert is INTV, INTV4 or REALV; a failure anywhere gives the fallback (0 or
// the default) with LERR set.
template <class T, class Convert>
void typed_field(std::string_view STR, bool& LERR, T& VAL, int16_t IFLD, bool with_default,
                 T fallback, Convert convert) {
    const int16_t limit = with_default ? STATE.MAXFLD : STATE.NFLD;
    if (IFLD < 1 || IFLD > limit) {
        LERR = true;
        VAL = fallback;
        return;
    }
    const FieldText t = field_text(STR, IFLD);
    if (with_default && !t.hash_skipped && t.len > 0 && t.buf[0] == ' ') {
        LERR = false;
        VAL = fallback;
        return;
    }
    if (t.len < 1) {
        LERR = true;
        VAL = fallback;
        return;
    }
    T v{};
    bool err = true;
    // A field of more than 16 characters fails in the conversion.
    convert(err, static_cast<int16_t>(t.len), t.view(), v);
    LERR = err;
    VAL = err ? fallback : v;
}

}  // namespace

void PARSE0(int16_t& N, std::string_view STR, int16_t MODE) {
    if (N < 0 || MODE < -3) return;
    const int16_t norig = N;
    if (N > MAXSCAN) N = MAXSCAN;
    switch (MODE) {
        case -1:
            if (N > 0) set_delimiters(N, STR, false);
            STATE.reset_request = false;
            return;
        case -2:
            set_delimiters(N, STR, true);
            STATE.reset_request = false;
            return;
        case -3:
            install_default_delimiters();
            return;
        default:
            scan(norig, STR, MODE);
            return;
    }
}

void PARSE1(std::string_view STR, int16_t LDEST, int16_t& LOUT, char* DEST, int16_t IFLD) {
    if (IFLD <= 0 || IFLD > STATE.NFLD || !STATE.HASTXT(IFLD) || LDEST <= 0) {
        empty_result(LDEST, LOUT, DEST);
        return;
    }
    const int32_t first = STATE.IFIRST(IFLD);
    const int32_t len = STATE.ILAST(IFLD) - first + 1;
    LOUT = static_cast<int16_t>(std::min<int32_t>(len, LDEST));
    copy_padded(STR, first, LOUT, DEST, LDEST);
    // A single blank or tab (quoted) is no result.
    if (LOUT == 1 && (DEST[0] == ' ' || DEST[0] == TAB)) empty_result(LDEST, LOUT, DEST);
}

void PARSE2(std::string_view STR, int16_t LDEST, int16_t& LOUT, char* DEST, int16_t IFLD) {
    if (IFLD <= 0 || IFLD > STATE.NFLD || STATE.ISTART(IFLD) > STATE.NSCAN || LDEST <= 0) {
        empty_result(LDEST, LOUT, DEST);
        return;
    }
    // The rest runs to the length the caller passed, even beyond the 250 characters scanned.
    const int32_t start = STATE.ISTART(IFLD);
    const int32_t len = STATE.NORIG - start + 1;
    LOUT = static_cast<int16_t>(std::min<int32_t>(len, LDEST));
    copy_padded(STR, start, LOUT, DEST, LDEST);
    if (LOUT == 1 && (DEST[0] == ' ' || DEST[0] == TAB)) {
        empty_result(LDEST, LOUT, DEST);
        return;
    }
    LOUT = static_cast<int16_t>(recio::trimmed_length({DEST, static_cast<std::size_t>(LOUT)}));
    if (LOUT == 0) empty_result(LDEST, LOUT, DEST);
}

void PARSEI(std::string_view STR, bool& LERR, int16_t& IVAL, int16_t IFLD) {
    typed_field<int16_t>(STR, LERR, IVAL, IFLD, false, 0, INTV);
}

void PARSI4(std::string_view STR, bool& LERR, int32_t& IVAL, int16_t IFLD) {
    typed_field<int32_t>(STR, LERR, IVAL, IFLD, false, 0, INTV4);
}

void PARSER(std::string_view STR, bool& LERR, float& RVAL, int16_t IFLD) {
    typed_field<float>(STR, LERR, RVAL, IFLD, false, 0.0F, REALV);
}

void PARSI2(std::string_view STR, bool& LERR, int16_t IDEF, int16_t& IVAL, int16_t IFLD) {
    typed_field<int16_t>(STR, LERR, IVAL, IFLD, true, IDEF, INTV);
}

void PARSR2(std::string_view STR, bool& LERR, float RDEF, float& RVAL, int16_t IFLD) {
    typed_field<float>(STR, LERR, RVAL, IFLD, true, RDEF, REALV);
}

void reset_tokenizer() {
    STATE = ParseState{};
}

const ParseState& parse_state() {
    return STATE;
}

}  // namespace util
