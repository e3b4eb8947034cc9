/*
 * Turns channel names into visible text and words how a twin's name differs from the name it was
 * compared with. Twins are first copied out of the run's channel table into facts, which the two
 * wording functions then describe from their difference bits.
 */
#include "tools/pkdtool/run/ChannelNames.h"

namespace pkdtool {

std::string shown_name(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string s = "'";
    for (const char ch : bytes) {
        // A plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // index HEX wrongly.
        const auto b = static_cast<unsigned char>(ch);
        if (b == '\\') {
            s += "\\\\";
        } else if (b == 0) {
            s += "\\0";
        } else if (b >= 0x20 && b < 0x7F) {
            s.push_back(ch);
        } else {
            s += "\\x";
            // High half first: byte 0xC4 gives 12 and 4, written \xC4.
            s.push_back(HEX[b >> 4]);
            s.push_back(HEX[b & 0xF]);
        }
    }
    return s + "'";
}

std::vector<TwinFact> twin_facts(const pelk::RunRecord& run, const spl::Twins& twins) {
    std::vector<TwinFact> out;
    for (int i = 0; i < twins.NTWIN; ++i) {
        const int16_t c = twins.TWIN[i].channel;
        // The name is copied into a string, so a fact keeps its own bytes.
        out.push_back({c, std::string(run.CHANTAB.CHNAME(c).view()), run.CHANTAB.CHPRI(c),
                       twins.TWIN[i].differs});
    }
    return out;
}

std::string twin_text(const TwinFact& twin) {
    const bool padding = (twin.differs & spl::PADDING) != 0;
    const bool letter_case = (twin.differs & spl::LETTER_CASE) != 0;
    return "channel " + std::to_string(twin.channel) + " " + shown_name(twin.name) + " (priority " +
           std::to_string(twin.priority) + "), the same name but for " +
           (padding && letter_case ? "its padding and letter case"
            : padding              ? "its padding"
                                   : "letter case");
}

const char* twin_difference_name(uint8_t differs) {
    const bool padding = (differs & spl::PADDING) != 0;
    const bool letter_case = (differs & spl::LETTER_CASE) != 0;
    // The same choice as in twin_text; keep the two in step when a difference bit is added.
    return padding && letter_case ? "padding_and_letter_case" : padding ? "padding" : "letter_case";
}

}  // namespace pkdtool
