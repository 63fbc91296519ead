// Decoding the catalogue as its text arrives: a small scanner walks the two outer levels
// (the catalogue object and each category object) and reads every record on its own: the
// common record of plain texts in one pass, any other through the JSON parser. A text that
// does not open with an object is parsed whole at the end, since then it is no catalogue
// anyway and only the kind of failure is left to find.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/catalogue.hpp"
#include "core/catalogue_parts.hpp"

namespace velmora::core {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A category as decoded, or the refusal its value earns (kept until the end: a later
// member of the same name replaces it, as the JSON parser lets the last one count).
// Records have a place each, a skipped one an empty record and its warning, so that a
// category without skipped records is handed over whole.
struct CategorySlot {
    std::string name;
    std::vector<CatalogueRecord> records;
    std::map<std::size_t, std::string> warnings;  // by the place of the skipped record
    std::optional<CatalogueFormatError> refusal;

    void clear() {
        records.clear();
        warnings.clear();
        refusal.reset();
    }

    // The record at `place`, or past the last one; an empty `warning` when it is not skipped.
    void put(std::size_t place, CatalogueRecord record, std::string warning) {
        if (place == records.size()) {
            records.emplace_back();
        }
        records[place] = std::move(record);
        warnings.erase(place);
        if (!warning.empty()) {
            warnings.emplace(place, std::move(warning));
        }
    }

    // The records not skipped, the warnings of the others onto `skipped`.
    std::vector<CatalogueRecord> take_records(std::vector<std::string>& skipped) {
        std::size_t kept = 0;
        auto warning = warnings.begin();
        for (std::size_t place = 0; place < records.size(); ++place) {
            if (warning != warnings.end() && warning->first == place) {
                skipped.push_back(std::move(warning->second));
                ++warning;
            } else {
                if (kept != place) {
                    records[kept] = std::move(records[place]);
                }
                ++kept;
            }
        }
        records.resize(kept);
        return std::move(records);
    }
};

// Finds where one JSON value ends, across pieces of text. Only the extent is found here;
// the parser checks the value itself.
class ValueExtent {
  public:
    void start(std::size_t at) {
        start_ = at;
        at_ = at;
        depth_ = 0;
        in_string_ = false;
        escaped_ = false;
        kind_ = Kind::unknown;
    }
    std::size_t begin() const { return start_; }
    void shift(std::size_t by) {
        start_ -= by;
        at_ -= by;
    }

    // Whether the value is complete in `text`; then it ends at end().
    bool complete(std::string_view text, bool last) {
        for (; at_ < text.size(); ++at_) {
            if (step(text[at_])) {
                return true;
            }
        }
        return last;  // a number or literal may end with the text
    }
    std::size_t end() const { return at_; }

  private:
    enum class Kind { unknown, nested, string, scalar };

    // Takes one character; true when the value ended (at_ then points past it, or at the
    // delimiter after a scalar).
    bool step(char c) {
        if (kind_ == Kind::unknown) {
            kind_ = c == '{' || c == '[' ? Kind::nested : c == '"' ? Kind::string : Kind::scalar;
        }
        if (kind_ == Kind::scalar) {
            return is_space(c) || c == ',' || c == '}' || c == ']';
        }
        if (in_string_) {
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                in_string_ = false;
                return closes(kind_ == Kind::string);
            }
            return false;
        }
        if (c == '"') {
            in_string_ = true;
        } else if (c == '{' || c == '[') {
            ++depth_;
        } else if (c == '}' || c == ']') {
            return closes(--depth_ == 0);
        }
        return false;
    }

    bool closes(bool closed) {
        if (closed) {
            ++at_;
        }
        return closed;
    }

    std::size_t start_ = 0;
    std::size_t at_ = 0;
    int depth_ = 0;
    bool in_string_ = false;
    bool escaped_ = false;
    Kind kind_ = Kind::unknown;
};

// The keys of the records of one category, to find a repeated one: the keys end to end in
// one text and an open-addressing table of them, so that a category of 100,000 records
// costs a few allocations rather than one per key.
class KeyIndex {
  public:
    void clear() {
        keys_.clear();
        ends_.clear();
        table_.assign(16, 0);
    }

    // The number of `key` if it came before; otherwise `key` gets the next number.
    std::optional<std::size_t> find_or_add(std::string_view key) {
        if (table_.empty() || 2 * (ends_.size() + 1) > table_.size()) {
            grow();
        }
        const std::size_t mask = table_.size() - 1;
        for (std::size_t at = std::hash<std::string_view>{}(key)&mask;; at = (at + 1) & mask) {
            if (table_[at] == 0) {
                keys_.append(key);
                ends_.push_back(keys_.size());
                table_[at] = ends_.size();
                return std::nullopt;
            }
            if (key_of(table_[at] - 1) == key) {
                return table_[at] - 1;
            }
        }
    }

  private:
    std::string_view key_of(std::size_t number) const {
        const std::size_t begin = number == 0 ? 0 : ends_[number - 1];
        return std::string_view(keys_).substr(begin, ends_[number] - begin);
    }

    void grow() {
        std::vector<std::size_t> larger(std::max<std::size_t>(16, 2 * table_.size()), 0);
        const std::size_t mask = larger.size() - 1;
        for (std::size_t number = 0; number < ends_.size(); ++number) {
            std::size_t at = std::hash<std::string_view>{}(key_of(number)) & mask;
            while (larger[at] != 0) {
                at = (at + 1) & mask;
            }
            larger[at] = number + 1;
        }
        table_ = std::move(larger);
    }

    std::string keys_;
    std::vector<std::size_t> ends_;   // where each key ends in keys_
    std::vector<std::size_t> table_;  // a key's number plus one; 0 for a free place
};

// Reads the common record in one pass: an object whose members are all texts, decoded as
// the parser decodes them. Whatever it is not sure of (another kind of value, a fault, the
// text ending first) it declines, and the parser reads that value as before, so that the
// outcome, warnings and faults included, is the parser's own.
class PlainReader {
  public:
    PlainReader(std::string_view text, std::size_t at) : text_(text), at_(at) {}
    std::size_t end() const { return at_; }

    // A JSON text at the reading place into `into`.
    bool text(std::string& into) {
        into.clear();
        if (!take('"')) {
            return false;
        }
        std::size_t run = at_;  // where the bytes not yet copied begin
        for (;;) {
            skip_plain();
            if (at_ == text_.size()) {
                return false;
            }
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c >= 0x80) {
                const std::size_t length = sequence_length();
                if (length == 0) {
                    return false;
                }
                at_ += length;
                continue;
            }
            into.append(text_.substr(run, at_ - run));
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c != '\\' || !escape(into)) {
                return false;  // a control character, or an escape the parser is to judge
            }
            run = at_;
        }
    }

    // A record object at the reading place, all six members present and texts.
    bool record(CatalogueRecord& into) {
        if (!take('{')) {
            return false;
        }
        unsigned seen = 0;  // a bit per member of ours
        do {
            skip_blanks();
            if (!text(name_)) {
                return false;
            }
            skip_blanks();
            if (!take(':')) {
                return false;
            }
            skip_blanks();
            const auto* slot =
                std::find_if(detail::record_members.begin(), detail::record_members.end(),
                             [this](const auto& member) { return name_ == member.name; });
            const bool ours = slot != detail::record_members.end();
            if (!text(ours ? into.*slot->field : other_)) {
                return false;
            }
            if (ours) {
                seen |= 1U << (slot - detail::record_members.begin());
            }
            skip_blanks();
        } while (take(','));
        return take('}') && seen == (1U << detail::record_members.size()) - 1;
    }

  private:
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void skip_blanks() {
        while (at_ < text_.size() && is_space(text_[at_])) {
            ++at_;
        }
    }

    static bool is_plain(char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    }

    // Whether all eight bytes of `word` are plain: no quote, backslash, control byte or
    // byte of a multibyte sequence. A borrow only spreads above a byte that is not plain.
    static bool all_plain(std::uint64_t word) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highs = ones * 0x80;
        const auto has_zero = [](std::uint64_t v) {
            return (v - ones) & ~v & highs;
        };
        return (((word - ones * 0x20) | word | has_zero(word ^ (ones * '"')) |
                 has_zero(word ^ (ones * '\\'))) &
                highs) == 0;
    }

    // Past plain bytes, eight at a time where it can.
    void skip_plain() {
        std::uint64_t word;
        while (at_ + sizeof word <= text_.size()) {
            std::memcpy(&word, text_.data() + at_, sizeof word);
            if (!all_plain(word)) {
                break;
            }
            at_ += sizeof word;
        }
        while (at_ < text_.size() && is_plain(text_[at_])) {
            ++at_;
        }
    }

    // The length of the well-formed UTF-8 sequence at the reading place, or 0: the parser
    // refuses overlong forms, surrogates and code points past U+10FFFF.
    std::size_t sequence_length() const {
        const auto byte = [this](std::size_t index) -> unsigned {
            return at_ + index < text_.size() ? static_cast<unsigned char>(text_[at_ + index]) : 0;
        };
        const unsigned lead = byte(0);
        const std::size_t length = lead < 0xC2   ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        if (length == 0) {
            return 0;
        }
        const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        if (byte(1) < low || byte(1) > high) {
            return 0;
        }
        for (std::size_t index = 2; index < length; ++index) {
            if (byte(index) < 0x80 || byte(index) > 0xBF) {
                return 0;
            }
        }
        return length;
    }

    // The escape at the reading place, decoded onto `into`.
    bool escape(std::string& into) {
        if (at_ + 1 >= text_.size()) {
            return false;
        }
        const char c = text_[at_ + 1];
        at_ += 2;
        constexpr std::string_view escaped = "\"\\/bfnrt";
        constexpr std::string_view meant = "\"\\/\b\f\n\r\t";
        if (const auto found = escaped.find(c); found != std::string_view::npos) {
            into += meant[found];
            return true;
        }
        return c == 'u' && code_point(into);
    }

    // A \u escape after its "\u", a surrogate pair as one, onto `into` as UTF-8.
    bool code_point(std::string& into) {
        auto code = hex_unit();
        if (!code || (*code >= 0xDC00 && *code <= 0xDFFF)) {
            return false;
        }
        if (*code >= 0xD800 && *code <= 0xDBFF) {
            const auto low = take('\\') && take('u') ? hex_unit() : std::nullopt;
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                return false;
            }
            code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(into, *code);
        return true;
    }

    std::optional<std::uint32_t> hex_unit() {
        if (at_ + 4 > text_.size()) {
            return std::nullopt;
        }
        std::uint32_t unit = 0;
        for (const char c : text_.substr(at_, 4)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        at_ += 4;
        return unit;
    }

    static void append_utf8(std::string& into, std::uint32_t code) {
        const auto add = [&into](std::uint32_t byte) {
            into += static_cast<char>(byte);
        };
        if (code < 0x80) {
            add(code);
        } else if (code < 0x800) {
            add(0xC0 | (code >> 6));
            add(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            add(0xE0 | (code >> 12));
            add(0x80 | ((code >> 6) & 0x3F));
            add(0x80 | (code & 0x3F));
        } else {
            add(0xF0 | (code >> 18));
            add(0x80 | ((code >> 12) & 0x3F));
            add(0x80 | ((code >> 6) & 0x3F));
            add(0x80 | (code & 0x3F));
        }
    }

    std::string_view text_;
    std::size_t at_;
    std::string name_;   // the member name being read
    std::string other_;  // the value of a member not of ours
};

// Reads one record's text straight into its six members, without building the JSON
// document: a catalogue has many records. Gives what decode_record gives for the parsed
// value.
class RecordReader : public nlohmann::json_sax<Json> {
  public:
    bool null() override { return scalar("null", std::string()); }
    bool boolean(bool value) override { return scalar("boolean", value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override {
        return scalar("number", Json(value).dump());
    }
    bool number_unsigned(number_unsigned_t value) override {
        return scalar("number", Json(value).dump());
    }
    bool number_float(number_float_t value, const string_t& /*text*/) override {
        return scalar("number", Json(value).dump());
    }
    bool string(string_t& value) override { return scalar("string", std::move(value)); }
    bool binary(binary_t& /*value*/) override { return scalar("binary", std::string()); }
    bool start_object(std::size_t /*count*/) override { return open("object"); }
    bool start_array(std::size_t /*count*/) override { return open("array"); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        if (depth_ == 1) {
            member_ = std::find_if(detail::record_members.begin(), detail::record_members.end(),
                                   [&name](const auto& slot) { return name == slot.name; }) -
                      detail::record_members.begin();
        }
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& error) override {
        fault_ = error.what();
        return false;
    }

    const std::string& fault() const { return fault_; }

    std::optional<CatalogueRecord> record(std::string& reason) {
        if (!is_object_) {
            reason = detail::not_an_object(top_type_);
            return std::nullopt;
        }
        CatalogueRecord record;
        for (std::size_t index = 0; index < detail::record_members.size(); ++index) {
            const auto& slot = detail::record_members[index];
            auto& member = members_[index];
            if (!member) {
                reason = detail::missing_member(slot.name);
                return std::nullopt;
            }
            if (member->structured) {
                reason = detail::not_a_text(slot.name, member->structured);
                return std::nullopt;
            }
            record.*slot.field = std::move(member->text);
        }
        return record;
    }

  private:
    struct Member {
        std::string text;
        const char* structured = nullptr;  // the type of an array or object
    };

    // A value: the record itself at depth 0, a member at depth 1 (the last of a name counts).
    bool scalar(const char* type, std::string text) {
        if (depth_ == 0) {
            top_type_ = type;
        } else if (depth_ == 1 && member_ < members_.size()) {
            members_[member_] = Member{std::move(text), nullptr};
        }
        return true;
    }

    bool open(const char* type) {
        if (depth_ == 0) {
            top_type_ = type;
            is_object_ = std::string_view(type) == "object";
        } else if (depth_ == 1 && member_ < members_.size()) {
            members_[member_] = Member{std::string(), type};
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
    std::size_t member_ = detail::record_members.size();  // the member being read, if one of ours
    std::string top_type_;
    bool is_object_ = false;
    std::array<std::optional<Member>, detail::record_members.size()> members_;
    std::string fault_;
};

}  // namespace

class CatalogueDecoder::Scanner {
  public:
    void feed(std::string_view piece) {
        // The parser takes a NUL byte for the end of the text.
        if (cut_short_) {
            return;
        }
        if (const auto nul = piece.find('\0'); nul != std::string_view::npos) {
            piece = piece.substr(0, nul);
            cut_short_ = true;
        }
        compact();
        text_.append(piece);
        advance(false);
    }

    Catalogue finish() {
        advance(true);
        if (fault_) {
            throw CatalogueSyntaxError(*fault_);
        }
        if (step_ == Step::whole) {
            return decode_catalogue(parse(text_));
        }
        if (step_ != Step::end) {
            throw CatalogueSyntaxError("the text ends inside the catalogue");
        }
        return assemble();
    }

  private:
    enum class Step {
        begin,
        whole,  // not an object: decoded whole at the end
        category_key,
        category_colon,
        category_value,
        category_refused,  // a category value that is not an object, being read
        record_key,
        record_colon,
        record_value,
        after_record,
        after_category,
        end,
    };

    static Json parse(std::string_view text) {
        try {
            return Json::parse(text.begin(), text.end());
        } catch (const Json::exception& error) {  // a number too large, too
            throw CatalogueSyntaxError(std::string("the catalogue is not JSON: ") + error.what());
        }
    }

    // Drops the text read, once it is most of what is held.
    void compact() {
        const std::size_t keep_from = reading_value() ? value_.begin() : at_;
        // Before the first member the text may yet be parsed whole, from its first byte.
        if (step_ == Step::begin || step_ == Step::whole || keep_from < text_.size() / 2) {
            return;
        }
        text_.erase(0, keep_from);
        read_ += keep_from;
        at_ -= keep_from;
        if (reading_value()) {
            value_.shift(keep_from);
        }
    }

    bool reading_value() const { return value_open_; }

    // Skips blanks; false when the text held so far ends first.
    bool skip_blanks() {
        while (at_ < text_.size() && is_space(text_[at_])) {
            ++at_;
        }
        return at_ < text_.size();
    }

    void fail(const std::string& reason) {
        fault_ = "the catalogue is not JSON: " + reason + " at byte " + std::to_string(read_ + at_);
    }

    // The text of the next whole value; nothing while it is incomplete.
    std::optional<std::string_view> next_extent(bool last) {
        if (!value_open_) {
            if (!skip_blanks() && !last) {
                return std::nullopt;
            }
            value_.start(at_);
            value_open_ = true;
        }
        if (!value_.complete(text_, last)) {
            return std::nullopt;
        }
        value_open_ = false;
        at_ = value_.end();
        return std::string_view(text_).substr(value_.begin(), value_.end() - value_.begin());
    }

    // The next whole value, parsed; nothing while it is incomplete or after a fault.
    std::optional<Json> next_value(bool last) {
        const auto extent = next_extent(last);
        if (!extent) {
            return std::nullopt;
        }
        try {
            return Json::parse(extent->begin(), extent->end());
        } catch (const Json::exception& error) {
            fault_ = std::string("the catalogue is not JSON: ") + error.what();
            return std::nullopt;
        }
    }

    // The plain reader at the next value, unless the parser's reading of one is under way.
    std::optional<PlainReader> plain_reader() {
        if (value_open_ || !skip_blanks()) {
            return std::nullopt;
        }
        return PlainReader(text_, at_);
    }

    // A member name into `into`; false while incomplete or after a fault.
    bool next_key(bool last, std::string& into) {
        if (auto reader = plain_reader(); reader && reader->text(into)) {
            at_ = reader->end();
            return true;
        }
        auto key = next_value(last);
        if (key && !key->is_string()) {
            fail("a member name that is not a text");
            return false;
        }
        if (key) {
            into = key->get<std::string>();
        }
        return key.has_value();
    }

    // Expects `c` next; false while the text ends first or after a fault.
    bool expect(char c) {
        if (!skip_blanks()) {
            return false;
        }
        if (text_[at_] != c) {
            fail(std::string("'") + c + "' expected");
            return false;
        }
        ++at_;
        return true;
    }

    // Whether the object's end comes next, where it may come.
    bool closes_here() {
        if (skip_blanks() && first_member_ && text_[at_] == '}') {
            ++at_;
            return true;
        }
        return false;
    }

    void advance(bool last) {
        while (!fault_ && take_one(last)) {
        }
    }

    // Takes one step of the text; false when it must wait for more.
    bool take_one(bool last) {
        switch (step_) {
            case Step::begin:
                return begin(last);
            case Step::whole:
                return false;
            case Step::category_key:
                return take_key(last, Step::end, Step::category_colon, category_name_);
            case Step::category_colon:
                return take_colon(Step::category_value);
            case Step::category_value:
                return open_category();
            case Step::category_refused:
                return refuse_category(last);
            case Step::record_key:
                return take_key(last, Step::after_category, Step::record_colon, record_key_);
            case Step::record_colon:
                return take_colon(Step::record_value);
            case Step::record_value:
                return take_record(last);
            case Step::after_record:
                return take_separator(Step::record_key, Step::after_category);
            case Step::after_category:
                return take_separator(Step::category_key, Step::end);
            case Step::end:
                if (skip_blanks()) {
                    fail("text after the catalogue");
                }
                return false;
        }
        return false;
    }

    bool begin(bool last) {
        // The parser skips a byte order mark at the very start only.
        if (!mark_checked_) {
            const std::string_view held(text_);
            if (held.size() < byte_order_mark.size() && byte_order_mark.starts_with(held) &&
                !last) {
                return false;
            }
            if (held.starts_with(byte_order_mark)) {
                at_ = byte_order_mark.size();
            }
            mark_checked_ = true;
        }
        if (!skip_blanks()) {
            if (last) {
                step_ = Step::whole;
            }
            return false;
        }
        if (text_[at_] != '{') {
            step_ = Step::whole;
            return false;
        }
        ++at_;
        first_member_ = true;
        step_ = Step::category_key;
        return true;
    }

    // A member name into `into`, then `next`; or the object's end, then `closed`.
    bool take_key(bool last, Step closed, Step next, std::string& into) {
        if (closes_here()) {
            step_ = closed;
            return true;
        }
        if (!next_key(last, into)) {
            return false;
        }
        step_ = next;
        return true;
    }

    bool take_colon(Step next) {
        if (!expect(':')) {
            return false;
        }
        step_ = next;
        return true;
    }

    bool take_separator(Step after_comma, Step after_brace) {
        if (!skip_blanks()) {
            return false;
        }
        const char c = text_[at_];
        if (c != ',' && c != '}') {
            fail("',' or '}' expected");
            return false;
        }
        ++at_;
        first_member_ = false;
        step_ = c == ',' ? after_comma : after_brace;
        return true;
    }

    CategorySlot& category_named(const std::string& name) {
        const auto [found, added] = category_index_.try_emplace(name, categories_.size());
        if (added) {
            categories_.push_back({.name = name, .records = {}, .warnings = {}, .refusal = {}});
        }
        return categories_[found->second];
    }

    bool open_category() {
        if (!skip_blanks()) {
            return false;
        }
        if (text_[at_] != '{') {
            step_ = Step::category_refused;
            return true;
        }
        ++at_;
        CategorySlot& category = category_named(category_name_);
        category.clear();
        current_ = &category;
        record_keys_.clear();
        first_member_ = true;
        step_ = Step::record_key;
        return true;
    }

    bool refuse_category(bool last) {
        auto value = next_value(last);
        if (!value) {
            return false;
        }
        CategorySlot& category = category_named(category_name_);
        category.clear();
        category.refusal = detail::refused_category(category_name_, *value);
        step_ = Step::after_category;
        return true;
    }

    bool take_record(bool last) {
        CatalogueRecord record;
        std::string warning;
        if (auto reader = plain_reader(); reader && reader->record(record)) {
            at_ = reader->end();
        } else if (!parse_record(last, record, warning)) {
            return false;
        }
        const auto earlier = record_keys_.find_or_add(record_key_);
        current_->put(earlier.value_or(current_->records.size()), std::move(record),
                      std::move(warning));
        step_ = Step::after_record;
        return true;
    }

    // The next record through the parser; false while incomplete or after a fault.
    bool parse_record(bool last, CatalogueRecord& record, std::string& warning) {
        const auto extent = next_extent(last);
        if (!extent) {
            return false;
        }
        RecordReader reader;
        if (!Json::sax_parse(extent->begin(), extent->end(), &reader)) {
            fault_ = "the catalogue is not JSON: " + reader.fault();
            return false;
        }
        std::string reason;
        auto read = reader.record(reason);
        record = read ? std::move(*read) : CatalogueRecord{};  // the plain reader may have begun it
        if (!read) {
            warning = detail::skipped_record(record_key_, current_->name, reason);
        }
        return true;
    }

    Catalogue assemble() {
        Catalogue catalogue;
        catalogue.categories.reserve(categories_.size());
        for (auto& slot : categories_) {
            if (slot.refusal) {
                throw *slot.refusal;
            }
            auto& category = catalogue.categories.emplace_back();
            category.name = std::move(slot.name);
            category.records = slot.take_records(catalogue.warnings);
        }
        categories_.clear();
        return catalogue;
    }

    std::string text_;
    bool cut_short_ = false;  // a NUL byte came: the rest is ignored
    std::size_t at_ = 0;
    std::size_t read_ = 0;  // bytes dropped from the front of text_
    Step step_ = Step::begin;
    bool mark_checked_ = false;
    bool first_member_ = true;  // an object may close only before its first member
    ValueExtent value_;
    bool value_open_ = false;
    std::optional<std::string> fault_;

    std::string category_name_;
    std::string record_key_;
    std::vector<CategorySlot> categories_;
    std::unordered_map<std::string, std::size_t> category_index_;
    CategorySlot* current_ = nullptr;
    KeyIndex record_keys_;
};

CatalogueDecoder::CatalogueDecoder() : scanner_(std::make_unique<Scanner>()) {}

CatalogueDecoder::~CatalogueDecoder() = default;

void CatalogueDecoder::feed(std::string_view piece) {
    scanner_->feed(piece);
}

Catalogue CatalogueDecoder::finish() {
    return scanner_->finish();
}

}  // namespace velmora::core
