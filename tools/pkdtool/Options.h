// A command's options as rows beside the command, each bound to the field of the command's
// options struct that it sets: the name, the letter, what its value is, the help line and the
// field. The parser (Cli.h) takes the arguments apart by the rows and stores each value given
// in its field, in the order given; the command's help and synopsis are written from them.
//
//   struct DumpOptions { bool json = false; CodePage encoding = CodePage::Cp437; };
//   constexpr Option DUMP_OPTIONS[] = {
//       flag<&DumpOptions::json>("json", 0, "every field of every record as one JSON document"),
//       encoding_row<DumpOptions>(),
//   };
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tools/pkdtool/text/TextEncoding.h"

namespace pkdtool {

// How an option stands in its command's synopsis.
enum class Shown : unsigned char {
    Long,      // [--name VALUE]
    Letter,    // [-x VALUE]
    Required,  // --name VALUE
    Inside,    // within the brackets of the row before: [--deep [--strict]]
    Or,        // the other choice of the row before: [--csv|--json]
};

// Its address stands for the options struct T, so that the parser stores into the struct the
// rows were made for.
template <class T>
inline constexpr char fields_of = 0;

struct Option;
// Stores a value given (empty for a flag) into the row's field of *fields; false with the
// text of the usage error.
using Setter = bool (*)(const Option& row, void* fields, const std::string& value,
                        std::string& error);

struct Option {
    const char* name;
    char letter = 0;              // 0: none
    const char* value = nullptr;  // what its value is ("FILE"; the words "a|b" of a choice);
                                  // nullptr: it takes none
    const char* help = "";        // one line
    bool repeated = false;        // each time given it adds a value ("..." in the synopsis)
    Shown shown = Shown::Long;
    const char* refusal = "";      // a choice: what a word outside it is told ("takes", "is")
    const void* fields = nullptr;  // &fields_of<T> of the struct the parser is given
    Setter set = nullptr;
    // A row of a member's options (within): the member set writes into; nullptr: the struct.
    void* (*reach)(void* fields) = nullptr;

    constexpr Option shown_as(Shown s) const {
        Option o = *this;
        o.shown = s;
        return o;
    }
};

// "a, b or c" of the value "a|b|c".
std::string words_text(std::string_view words);

namespace rows {

template <class M>
struct Member;
template <class F, class C>
struct Member<F C::*> {
    using Class = C;
};
template <auto Field>
using ClassOf = typename Member<decltype(Field)>::Class;

template <auto Field>
constexpr Option bound(Option o, Setter set) {
    o.fields = &fields_of<ClassOf<Field>>;
    o.set = set;
    return o;
}

template <auto Field>
auto& field(void* fields) {
    return static_cast<ClassOf<Field>*>(fields)->*Field;
}

}  // namespace rows

// --name: the bool field becomes true.
template <auto Field>
constexpr Option flag(const char* name, char letter, const char* help) {
    return rows::bound<Field>({.name = name, .letter = letter, .help = help},
                              [](const Option&, void* f, const std::string&, std::string&) {
                                  rows::field<Field>(f) = true;
                                  return true;
                              });
}

// --name VALUE: the string field holds the value given last.
template <auto Field>
constexpr Option text(const char* name, char letter, const char* value, const char* help) {
    return rows::bound<Field>({.name = name, .letter = letter, .value = value, .help = help},
                              [](const Option&, void* f, const std::string& v, std::string&) {
                                  rows::field<Field>(f) = v;
                                  return true;
                              });
}

// --name VALUE...: each value given is added to the list.
template <auto Field>
constexpr Option list(const char* name, const char* value, const char* help) {
    return rows::bound<Field>({.name = name, .value = value, .help = help, .repeated = true},
                              [](const Option&, void* f, const std::string& v, std::string&) {
                                  rows::field<Field>(f).push_back(v);
                                  return true;
                              });
}

// --name N: a whole number from Min to Max.
template <auto Field, int Min, int Max>
constexpr Option number(const char* name, const char* value, const char* help) {
    return rows::bound<Field>(
        {.name = name, .value = value, .help = help},
        [](const Option& row, void* f, const std::string& v, std::string& error) {
            int n = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || end != v.data() + v.size() || n < Min || n > Max) {
                error = std::string("--") + row.name + " takes a number from " +
                        std::to_string(Min) + " to " + std::to_string(Max);
                return false;
            }
            rows::field<Field>(f) = n;
            return true;
        });
}

// --name a|b|c: the field takes the value of the word given, the k-th of Values for the k-th
// word; any other word is refused: "--name REFUSAL a, b or c".
template <auto Field, auto... Values>
constexpr Option choice(const char* name, const char* words, const char* refusal,
                        const char* help) {
    const std::string_view w(words);
    if (static_cast<std::size_t>(std::count(w.begin(), w.end(), '|')) + 1 != sizeof...(Values))
        throw "a choice has a value for each of its words";  // stops the build
    return rows::bound<Field>(
        {.name = name, .value = words, .help = help, .refusal = refusal},
        [](const Option& row, void* f, const std::string& v, std::string& error) {
            constexpr std::array values{Values...};
            std::string_view rest = row.value;
            for (std::size_t k = 0; k < values.size(); ++k) {
                const std::size_t bar = rest.find('|');
                if (rest.substr(0, bar) == v) {
                    rows::field<Field>(f) = values[k];
                    return true;
                }
                rest.remove_prefix(bar + 1);
            }
            error = std::string("--") + row.name + " " + row.refusal + " " + words_text(row.value);
            return false;
        });
}

// --name VALUE, taken by add(value, field, error): false with the usage error's text.
template <auto Field, auto Add>
constexpr Option taken(const char* name, const char* value, const char* help, bool repeated) {
    return rows::bound<Field>({.name = name, .value = value, .help = help, .repeated = repeated},
                              [](const Option&, void* f, const std::string& v, std::string& error) {
                                  return Add(v, rows::field<Field>(f), error);
                              });
}

// The rows of several parts, in order.
template <std::size_t... N>
constexpr std::array<Option, (N + ...)> join(const std::array<Option, N>&... parts) {
    std::array<Option, (N + ...)> all{};
    std::size_t i = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + static_cast<std::ptrdiff_t>(i)), i += N),
     ...);
    return all;
}

// The rows of the options struct that Outer's Member is, as rows of Outer.
template <auto Member, std::size_t N>
constexpr std::array<Option, N> within(std::array<Option, N> rows) {
    using Outer = rows::ClassOf<Member>;
    using Inner = std::remove_cvref_t<decltype(std::declval<Outer&>().*Member)>;
    for (Option& o : rows) {
        if (o.fields != &fields_of<Inner> || o.reach)
            throw "a row within a member is one of the member's own";  // stops the build
        o.fields = &fields_of<Outer>;
        o.reach = [](void* f) -> void* { return &(static_cast<Outer*>(f)->*Member); };
    }
    return rows;
}

// ---- rows that several commands have -----------------------------------------------------

bool code_page_option(const std::string& value, CodePage& cp, std::string& error);

// --encoding cp437|latin1|cp1252: T::encoding, the code page of the bytes above 127.
template <class T>
constexpr Option encoding_row() {
    return taken<&T::encoding, code_page_option>("encoding", "cp437|latin1|cp1252",
                                                 "the code page of bytes above 127 (default cp437)",
                                                 false);
}

// -o, --output VALUE: T::out, shown as -o in the synopsis.
template <class T>
constexpr Option output_row(const char* value, const char* help) {
    return text<&T::out>("output", 'o', value, help).shown_as(Shown::Letter);
}

// --site FILE.toml: the site file into the string Field (empty: pkdtool.toml, when there is
// one).
template <auto Field>
constexpr Option site_row() {
    return text<Field>("site", 0, "FILE.toml",
                       "the site file (default pkdtool.toml, when there is one)");
}

// -q, --quiet: T::quiet, the old RunID note left out.
template <class T>
constexpr Option quiet_note_row() {
    return flag<&T::quiet>("quiet", 'q', "leave out the old RunID note");
}

}  // namespace pkdtool
