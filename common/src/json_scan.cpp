#include "lumo/record/json_scan.h"

#include "lumo/text.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumo::record {
namespace {

constexpr auto npos = std::string_view::npos;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The four hex digits at `at`, or -1.
int hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size())
    return -1;
  int value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = lumo::text::hex_digit_value(text[at + i]);
    if (digit < 0)
      return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Bytes that stand for themselves inside a string: printable ASCII but the quote and backslash.
struct PlainTable {
  bool plain[256] = {};
  constexpr PlainTable() {
    for (int c = 0x20; c < 0x80; ++c)
      plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainTable kPlain;

// Whether the eight bytes at `at` all stand for themselves inside a string (a word-wide form of
// kPlain).
bool plain_word(const char* at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  const auto zero_byte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHighs;
  const std::uint64_t special = below_space | zero_byte(word ^ ('"' * kOnes)) |
                                zero_byte(word ^ ('\\' * kOnes)) | (word & kHighs);
  return special == 0;
}

// The offset from `at` of the first byte among the next sixteen that does not stand for itself
// inside a string, or 16 when all of them do. Needs sixteen readable bytes at `at`.
#if defined(__SSE2__)
std::size_t plain_run16(const char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  // As signed bytes, the control bytes and every non-ASCII byte are below the space.
  const __m128i other = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
  const auto mask =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), other)));
  return mask == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(mask));
}
#endif

// The length of the well-formed UTF-8 sequence starting at `at` (RFC 3629: no overlong forms,
// no surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) -> unsigned {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0x100u;
  };
  const auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  const unsigned lead = byte(0);
  if (in(lead, 0xC2, 0xDF))
    return in(byte(1), 0x80, 0xBF) ? 2 : 0;
  if (in(lead, 0xE0, 0xEF)) {
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = lead == 0xED ? 0x9F : 0xBF;
    return in(byte(1), lo, hi) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(lead, 0xF0, 0xF4)) {
    const unsigned lo = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = lead == 0xF4 ? 0x8F : 0xBF;
    return in(byte(1), lo, hi) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// A number token as strtod reads it in the "C" locale (whatever the process's locale says the
// decimal point is): the nearest double, infinity past the largest.
double to_double(const char* begin, const char* end) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  double value = 0;
  const auto parsed = std::from_chars(begin, end, value);
  if (parsed.ec == std::errc())
    return value;
#endif
  // Out of range, or no floating-point from_chars in this standard library.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string token(begin, end);
  return strtod_l(token.c_str(), nullptr, c_locale);
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes the inside of a string token already checked by `string_end`.
void decode_into(std::string_view inside, std::string& out) {
  out.clear();
  out.reserve(inside.size());
  for (std::size_t i = 0; i < inside.size();) {
    const char c = inside[i];
    if (c != '\\') {
      const std::size_t run = inside.find('\\', i);
      const std::size_t end = run == npos ? inside.size() : run;
      out.append(inside, i, end - i);
      i = end;
      continue;
    }
    const char e = inside[i + 1];
    i += 2;
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        auto code = static_cast<std::uint32_t>(hex4(inside, i));
        i += 4;
        if (code >= 0xD800 && code <= 0xDBFF) {
          const auto low = static_cast<std::uint32_t>(hex4(inside, i + 2));
          i += 6;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        break;
      }
      default:  // '"', '\\', '/'
        out += e;
        break;
    }
  }
}

enum class Walk { Ok, Invalid, TooDeep };

// Skipping needs nothing of the structure.
struct NoTrack {
  static constexpr bool wants_keys = false;
  void open(bool) {}
  void close() {}
  void key(std::string_view) {}
  void next_element() {}
  void value_start(std::size_t) {}
  void value_end(std::size_t) {}
};

// One pass over one value with an explicit stack of open containers: structure, tokens and
// depth checked as nlohmann's parser checks them, in the same order.
template <class Track>
Walk walk(JsonCursor& cursor, std::size_t max_depth, Track& track) {
  std::vector<bool> objects;  // the open containers, innermost last: object or array
  std::string scratch;
  std::string_view key;
  bool expect_key = false;
  for (;;) {
    if (expect_key) {
      if (!cursor.string_view(key, scratch))
        return Walk::Invalid;
      if constexpr (Track::wants_keys)
        track.key(key);
      if (!cursor.eat(':'))
        return Walk::Invalid;
      expect_key = false;
    }
    // A value.
    const char c = cursor.peek();
    track.value_start(cursor.position());
    bool done_value = true;
    if (c == '{' || c == '[') {
      if (objects.size() >= max_depth)
        return Walk::TooDeep;
      const bool object = c == '{';
      (void)cursor.eat(c);
      objects.push_back(object);
      track.open(object);
      if (cursor.eat(object ? '}' : ']')) {
        objects.pop_back();
        track.close();
      } else if (object) {
        expect_key = true;
        done_value = false;
      } else {
        done_value = false;
      }
    } else if (c == '"') {
      std::string_view ignored;
      if (!cursor.string_view(ignored, scratch))
        return Walk::Invalid;
    } else if (c == '-' || is_digit(c)) {
      if (!cursor.skip_number())
        return Walk::Invalid;
    } else if (!(cursor.literal("true") || cursor.literal("false") || cursor.literal("null"))) {
      return Walk::Invalid;
    }
    if (!done_value)
      continue;
    // After a complete value: the separators and closings that follow it.
    for (;;) {
      track.value_end(cursor.position());
      if (objects.empty())
        return Walk::Ok;
      const bool object = objects.back();
      if (cursor.eat(',')) {
        if (object) {
          expect_key = true;
        } else {
          track.next_element();
        }
        break;
      }
      if (!cursor.eat(object ? '}' : ']'))
        return Walk::Invalid;
      objects.pop_back();
      track.close();
    }
  }
}

// What `parse_bounded` reports besides the value: repeated keys with their paths, and the
// outermost object's members.
class ScanTrack {
 public:
  static constexpr bool wants_keys = true;

  ScanTrack(const ParseLimits& limits, ScannedJson& out) : m_limits(limits), m_out(out) {}

  void open(bool object) {
    if (m_depth == 0)
      m_out.is_object = object;
    if (m_depth == m_frames.size())
      m_frames.emplace_back();
    Frame& frame = m_frames[m_depth++];
    frame.object = object;
    frame.index = 0;
    frame.key.clear();
    frame.keys.clear();
    frame.many.clear();
  }
  void close() { --m_depth; }
  void next_element() { ++m_frames[m_depth - 1].index; }

  void key(std::string_view name) {
    Frame& top = m_frames[m_depth - 1];
    top.key.assign(name);
    if (!top.insert(name))
      note_repeated(name);
  }

  void value_start(std::size_t at) {
    if (m_depth == 1 && m_frames[0].object)
      m_member_start = at;
  }
  void value_end(std::size_t at) {
    if (m_depth == 1 && m_frames[0].object && m_member_start != npos) {
      m_out.members.push_back(
          {m_frames[0].key, std::string_view(m_text).substr(m_member_start, at - m_member_start)});
      m_member_start = npos;
    }
  }
  void set_text(std::string_view text) { m_text = text; }

 private:
  struct Frame {
    bool object = false;
    std::size_t index = 0;  // arrays: the element being read
    std::string key;        // objects: the key of the value being read
    // The keys seen so far: a short list, then a set once the object is large.
    std::vector<std::string> keys;
    std::unordered_set<std::string> many;

    bool insert(std::string_view name) {
      constexpr std::size_t kListed = 16;
      if (many.empty()) {
        for (const auto& seen : keys) {
          if (seen == name)
            return false;
        }
        keys.emplace_back(name);
        if (keys.size() > kListed) {
          many.insert(keys.begin(), keys.end());
          keys.clear();
        }
        return true;
      }
      return many.emplace(name).second;
    }
  };

  void note_repeated(std::string_view name) {
    RepeatedKey repeated;
    repeated.name = std::string(name);
    for (std::size_t i = 0; i + 1 < m_depth && i < m_limits.path_depth; ++i) {
      const Frame& frame = m_frames[i];
      repeated.path.push_back(frame.object ? frame.key : std::to_string(frame.index));
    }
    std::string identity;
    for (const auto& segment : repeated.path) {
      identity += segment;
      identity += '\0';
    }
    identity += name;
    if (m_seen.insert(std::move(identity)).second)
      m_out.repeated.push_back(std::move(repeated));
  }

  const ParseLimits& m_limits;
  ScannedJson& m_out;
  std::string_view m_text;
  std::vector<Frame> m_frames;  // reused across objects: [0, m_depth) are open
  std::size_t m_depth = 0;
  std::size_t m_member_start = npos;
  std::set<std::string> m_seen;
};

}  // namespace

JsonCursor::JsonCursor(std::string_view text) : m_text(text) {
  if (text.starts_with('\xEF')) {
    if (text.starts_with("\xEF\xBB\xBF"))
      m_pos = 3;
    else
      m_bad_start = true;
  }
}

bool JsonCursor::at_end() {
  // A NUL byte ends the text as its real end does (nlohmann's lexer reads it as end of input).
  return !m_bad_start && peek() == '\0';
}

std::size_t JsonCursor::string_end(bool& escaped) const {
  const std::size_t n = m_text.size();
  std::size_t i = m_pos + 1;
  while (i < n) {
    // Many plain bytes at a time: no quote, backslash, control byte or non-ASCII byte among them.
#if defined(__SSE2__)
    while (i + 16 <= n) {
      const std::size_t run = plain_run16(m_text.data() + i);
      i += run;
      if (run < 16)
        break;
    }
#endif
    while (i + 8 <= n && plain_word(m_text.data() + i))
      i += 8;
    if (i >= n)
      break;
    const auto c = static_cast<unsigned char>(m_text[i]);
    if (kPlain.plain[c]) {
      ++i;
      continue;
    }
    if (c == '"')
      return i + 1;
    if (c == '\\') {
      escaped = true;
      if (i + 1 >= n)
        return npos;
      const char e = m_text[i + 1];
      if (e == 'u') {
        const int code = hex4(m_text, i + 2);
        if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF))
          return npos;
        i += 6;
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (i + 1 >= n || m_text[i] != '\\' || m_text[i + 1] != 'u')
            return npos;
          const int low = hex4(m_text, i + 2);
          if (low < 0xDC00 || low > 0xDFFF)
            return npos;
          i += 6;
        }
        continue;
      }
      if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
          e != 't')
        return npos;
      i += 2;
      continue;
    }
    if (c < 0x20)
      return npos;
    const std::size_t length = utf8_sequence(m_text, i);
    if (length == 0)
      return npos;
    i += length;
  }
  return npos;
}

bool JsonCursor::string_view(std::string_view& out, std::string& scratch) {
  if (peek() != '"')
    return false;
  bool escaped = false;
  const std::size_t end = string_end(escaped);
  if (end == npos)
    return false;
  const std::string_view inside = m_text.substr(m_pos + 1, end - m_pos - 2);
  m_pos = end;
  if (!escaped) {
    out = inside;
    return true;
  }
  decode_into(inside, scratch);
  out = scratch;
  return true;
}

bool JsonCursor::string(std::string& out) {
  std::string_view view;
  if (!string_view(view, out))
    return false;
  if (view.data() != out.data())
    out.assign(view);
  return true;
}

std::size_t JsonCursor::number_end(bool& is_float, bool& has_exponent) {
  const char first = peek();
  if (first != '-' && !is_digit(first))
    return npos;
  const std::size_t n = m_text.size();
  std::size_t i = m_pos;
  const auto at = [&](std::size_t k) { return k < n ? m_text[k] : '\0'; };
  if (at(i) == '-')
    ++i;
  // One or more digits at i, consumed.
  const auto digits = [&] {
    if (!is_digit(at(i)))
      return false;
    while (is_digit(at(i)))
      ++i;
    return true;
  };
  if (at(i) == '0') {
    ++i;
  } else if (!digits()) {
    return npos;
  }
  is_float = false;
  has_exponent = false;
  if (at(i) == '.') {
    ++i;
    if (!digits())
      return npos;
    is_float = true;
  }
  if (at(i) == 'e' || at(i) == 'E') {
    ++i;
    if (at(i) == '+' || at(i) == '-')
      ++i;
    if (!digits())
      return npos;
    is_float = true;
    has_exponent = true;
  }
  return i;
}

bool JsonCursor::number(JsonNumber& out) {
  bool is_float = false;
  bool has_exponent = false;
  const std::size_t i = number_end(is_float, has_exponent);
  if (i == npos)
    return false;
  const char* begin = m_text.data() + m_pos;
  const char* end = m_text.data() + i;
  const bool negative = *begin == '-';
  if (!is_float) {
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    const bool fits = negative ? std::from_chars(begin, end, integer).ec == std::errc()
                               : std::from_chars(begin, end, unsigned_integer).ec == std::errc();
    if (fits) {
      out = {negative ? JsonNumber::Kind::Integer : JsonNumber::Kind::Unsigned, integer,
             unsigned_integer, 0};
      m_pos = i;
      return true;
    }
  }
  // A fraction, an exponent or an integer past 64 bits: a double, as strtod reads it; one that
  // overflows is refused.
  const double value = to_double(begin, end);
  if (!std::isfinite(value))
    return false;
  out = {JsonNumber::Kind::Float, 0, 0, value};
  m_pos = i;
  return true;
}

bool JsonCursor::skip_number() {
  bool is_float = false;
  bool has_exponent = false;
  const std::size_t i = number_end(is_float, has_exponent);
  if (i == npos)
    return false;
  // Without an exponent, a number of at most 308 digits before any point stays below 1e308, so
  // it cannot overflow a double: only longer or exponent forms need their value to be judged.
  const std::string_view token = m_text.substr(m_pos, i - m_pos);
  const std::size_t point = token.find('.');
  const std::size_t whole = (point == npos ? token.size() : point) - (token[0] == '-' ? 1 : 0);
  if (!has_exponent && whole <= 308) {
    m_pos = i;
    return true;
  }
  JsonNumber ignored;
  return number(ignored);
}

bool JsonCursor::literal(std::string_view word) {
  if (m_bad_start || m_text.substr(m_pos, word.size()) != word)
    return false;
  m_pos += word.size();
  return true;
}

bool JsonCursor::skip_value(std::size_t max_depth) {
  NoTrack none;
  return walk(*this, max_depth, none) == Walk::Ok;
}

Result<ScannedJson> scan_bounded(std::string_view text, const ParseLimits& limits) {
  if (text.size() > limits.max_bytes) {
    return fail(fmt::format("JSON text of {} bytes is over the limit of {} bytes", text.size(),
                            limits.max_bytes));
  }
  ScannedJson out;
  ScanTrack track(limits, out);
  track.set_text(text);
  JsonCursor cursor(text);
  const Walk walked = walk(cursor, limits.max_depth, track);
  if (walked == Walk::TooDeep)
    return fail(fmt::format("JSON nested deeper than {} levels", limits.max_depth));
  if (walked == Walk::Invalid || !cursor.at_end())
    return fail(fmt::format("invalid JSON at byte {}", cursor.position()));
  if (!out.is_object)
    out.members.clear();
  return out;
}

}  // namespace lumo::record
