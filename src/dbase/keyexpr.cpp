/*
 * Compiles an index tag's key expression into a tree of KeyNode values and computes a record's key
 * from that tree. The Parser reads the text by recursive descent: a sum of terms joined by +,
 * where each term is a quoted constant, a parenthesised sum, a field or a function call. It checks
 * value types as it builds each node and returns null on anything it does not accept.
 * compileKeyExpr keeps the root in a KeyExpr, and KeyExpr::eval walks the tree with evalInto,
 * appending each node's bytes to one output string. unknownFunction scans the raw text on its own,
 * without the Parser, to name the first call the Parser would reject.
 */
#include "dbase/keyexpr.hpp"

#include <array>
#include <cctype>
#include <cstring>

namespace tarvel::dbase::detail {

// One node of a compiled expression. Its width is fixed at parse time, so a key's length is known
// before any record is read. Built nodes are shared read-only, so one tree serves every record.
struct KeyNode {
  enum Kind { Field, Text, Upper, Concat, Substr, Str, Dtos } kind = Text;
  char type = 'C';  // of the value: 'C' text, 'N' number, 'D' date, 'L' logical
  int width = 0;    // of a text value
  int offset = 0;   // Field: in the record. Substr: 0-based start
  int decimals = 0; // Str
  std::string text; // Text
  std::shared_ptr<const KeyNode> a, b;
  std::shared_ptr<const std::array<char, 256>> upper;  // Upper: the code page's capitals
};

namespace {

using Node = std::shared_ptr<KeyNode>;

// The capital of each byte in a code page; a byte whose capital the code
// page lacks stays as it is, as UPPER() leaves it.
std::shared_ptr<const std::array<char, 256>> upperTable(CodePage cp) {
  // One table per code page, built on first use and kept for the life of the program. It is
  // indexed by the CodePage value, which must be below 3.
  static std::array<std::shared_ptr<const std::array<char, 256>>, 3> cache;
  auto& slot = cache[static_cast<std::size_t>(cp)];
  if (slot) return slot;
  auto t = std::make_shared<std::array<char, 256>>();
  const text::ByteCodePage& page = pageOf(cp);
  for (int b = 0; b < 256; ++b)
    (*t)[static_cast<std::size_t>(b)] = static_cast<char>(page.upperByte(static_cast<unsigned char>(b)));
  slot = t;
  return slot;
}

// dBase takes a function's name cut to its first four letters.
bool namesFunction(const std::string& word, const char* function) {
  // A word matches when it equals the name, or when it is a prefix of at least four letters that
  // is shorter than the name. For SUBSTR, "SUBS" and "SUBST" match, while "SUB" and "SUBSTRX" do
  // not. Names of four letters or fewer, such as STR or LEFT, match only in full.
  const std::size_t n = std::strlen(function);
  return word == function ||
         (word.size() >= 4 && word.size() < n && std::string(function).compare(0, word.size(), word) == 0);
}

class Parser {
 public:
  Parser(std::string_view s, const std::vector<FieldLayout>& fields, CodePage cp)
      : s_(s), fields_(fields), cp_(cp) {}

  // Accepts only when the whole text is consumed, so trailing text such as a second expression
  // makes the result null.
  Node parse() {
    Node n = sum();
    skip();
    if (!n || i_ != s_.size()) return nullptr;
    return n;
  }

 private:
  void skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool eat(char c) {
    skip();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  static bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
  // Uppercased so that field and function names match whatever case the expression was written in.
  std::string ident() {
    skip();
    std::size_t start = i_;
    while (i_ < s_.size() && identChar(s_[i_])) ++i_;
    std::string out(s_.substr(start, i_ - start));
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }
  // Takes one to four digits, so stoi cannot overflow; a longer or missing number gives nullopt.
  std::optional<int> integer() {
    skip();
    std::size_t start = i_;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    if (start == i_ || i_ - start > 4) return std::nullopt;
    return std::stoi(std::string(s_.substr(start, i_ - start)));
  }
  static bool names(const std::string& word, const char* function) { return namesFunction(word, function); }

  // Only text values join with +, and there is no numeric addition, so "N1+N2" fails. A
  // concatenation's width is the sum of its parts: a 10-wide field plus "-" gives 11.
  Node sum() {
    Node left = term();
    while (left && eat('+')) {
      Node right = term();
      if (!right || left->type != 'C' || right->type != 'C') return nullptr;
      auto n = std::make_shared<KeyNode>();
      n->kind = KeyNode::Concat;
      n->width = left->width + right->width;
      n->a = left;
      n->b = right;
      left = n;
    }
    return left;
  }

  Node term() {
    skip();
    if (i_ >= s_.size()) return nullptr;
    const char q = s_[i_];
    // A constant runs to the next matching quote, with no escapes. Its text is converted to the
    // table's code page so that its bytes compare with the stored field bytes.
    if (q == '"' || q == '\'') {
      std::size_t end = s_.find(q, i_ + 1);
      if (end == std::string_view::npos) return nullptr;
      auto n = std::make_shared<KeyNode>();
      n->text = encodeText(s_.substr(i_ + 1, end - i_ - 1), cp_);
      n->width = static_cast<int>(n->text.size());
      i_ = end + 1;
      return n;
    }
    if (eat('(')) {
      Node n = sum();
      return n && eat(')') ? n : nullptr;
    }
    std::string word = ident();
    if (word.empty()) return nullptr;
    skip();
    // The alias before -> is read and dropped; the field is looked up among this table's fields
    // only.
    if (i_ + 1 < s_.size() && s_[i_] == '-' && s_[i_ + 1] == '>') {  // ALIAS->FIELD
      i_ += 2;
      word = ident();
      return field(word);
    }
    if (!eat('(')) return field(word);
    Node n = function(word);
    return n && eat(')') ? n : nullptr;
  }

  // Matches stored names without regard to case; the name argument is already uppercase from
  // ident(). F fields key as numbers, like N fields.
  Node field(const std::string& name) {
    for (const FieldLayout& f : fields_) {
      if (f.name.size() != name.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < name.size() && same; ++k)
        same = std::toupper(static_cast<unsigned char>(f.name[k])) == static_cast<unsigned char>(name[k]);
      if (!same) continue;
      auto n = std::make_shared<KeyNode>();
      n->kind = KeyNode::Field;
      n->offset = f.offset;
      n->width = f.length;
      switch (f.type) {
        case 'C': n->type = 'C'; break;
        case 'N': case 'F': n->type = 'N'; break;
        case 'D': n->type = 'D'; break;
        case 'L': n->type = 'L'; break;
        default: return nullptr;  // memos and the rest have no key
      }
      return n;
    }
    return nullptr;
  }

  Node function(const std::string& word) {
    auto n = std::make_shared<KeyNode>();
    if (names(word, "UPPER")) {
      Node a = sum();
      if (!a || a->type != 'C') return nullptr;
      n->kind = KeyNode::Upper;
      n->width = a->width;
      n->a = a;
      n->upper = upperTable(cp_);
      return n;
    }
    // LEFT(x, n) is treated as SUBSTR(x, 1, n). The width is clipped to what the argument holds
    // from the start: SUBSTR of a 10-wide field from 8 for 5 gives width 3. A start past the end
    // gives width 0, and the call is rejected.
    if (names(word, "SUBSTR") || names(word, "LEFT")) {
      const bool left = names(word, "LEFT");
      Node a = sum();
      if (!a || a->type != 'C' || !eat(',')) return nullptr;
      int start = 1;
      if (!left) {
        auto s = integer();
        if (!s || *s < 1) return nullptr;
        start = *s;
      }
      std::optional<int> len;
      if (left || eat(',')) {
        len = integer();
        if (!len) return nullptr;
      }
      n->kind = KeyNode::Substr;
      n->offset = start - 1;
      n->width = len ? *len : std::max(0, a->width - n->offset);
      n->width = std::min(n->width, std::max(0, a->width - n->offset));
      n->a = a;
      return n->width > 0 ? n : nullptr;
    }
    // STR defaults to width 10 with no decimals. An explicit width must be 1 to 20, and the
    // decimals must be fewer than the width.
    if (names(word, "STR")) {
      Node a = sum();
      if (!a || a->type != 'N') return nullptr;
      n->kind = KeyNode::Str;
      n->width = 10;
      if (eat(',')) {
        auto len = integer();
        if (!len || *len < 1 || *len > 20) return nullptr;
        n->width = *len;
        if (eat(',')) {
          auto dec = integer();
          if (!dec || *dec >= n->width) return nullptr;
          n->decimals = *dec;
        }
      }
      n->a = a;
      return n;
    }
    if (names(word, "DTOS")) {
      Node a = sum();
      if (!a || a->type != 'D') return nullptr;
      n->kind = KeyNode::Dtos;
      n->width = 8;
      n->a = a;
      return n;
    }
    return nullptr;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  const std::vector<FieldLayout>& fields_;
  CodePage cp_;
};

// Appends the node's bytes to out. Record offsets count the deletion flag at byte 0, matching
// FieldLayout offsets.
void evalInto(const KeyNode& n, const char* rec, std::string& out) {
  switch (n.kind) {
    case KeyNode::Field: out.append(rec + n.offset, static_cast<std::size_t>(n.width)); return;
    case KeyNode::Text: out += n.text; return;
    // Only the bytes the argument appended are converted; they are found from the length of out
    // before the call.
    case KeyNode::Upper: {
      const std::size_t from = out.size();
      evalInto(*n.a, rec, out);
      for (std::size_t k = from; k < out.size(); ++k)
        out[k] = (*n.upper)[static_cast<unsigned char>(out[k])];
      return;
    }
    case KeyNode::Concat:
      evalInto(*n.a, rec, out);
      evalInto(*n.b, rec, out);
      return;
    // The argument is evaluated into its own buffer, so the start offset counts from the
    // argument's first byte.
    case KeyNode::Substr: {
      std::string inner;
      evalInto(*n.a, rec, inner);
      out += inner.substr(std::min(inner.size(), static_cast<std::size_t>(n.offset)),
                          static_cast<std::size_t>(n.width));
      return;
    }
    case KeyNode::Str: {
      std::string raw;
      evalInto(*n.a, rec, raw);
      // A number too wide for the text is shown as asterisks, as dBase does.
      out += formatNumber(parseNumber(raw), n.width, n.decimals)
                 .value_or(std::string(static_cast<std::size_t>(n.width), '*'));
      return;
    }
    // Date fields hold eight YYYYMMDD characters, so DTOS copies the field bytes unchanged.
    case KeyNode::Dtos: {
      std::string raw;
      evalInto(*n.a, rec, raw);
      out += raw;
      return;
    }
  }
}

}  // namespace

// The reserve uses the compiled width, but the result is cut or blank-padded to the caller's
// width.
std::string KeyExpr::eval(const char* record, int width) const {
  std::string out;
  out.reserve(static_cast<std::size_t>(width_));
  evalInto(*root_, record, out);
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

// Text inside quotes or brackets is skipped so that words in constants are not taken for calls. A
// word counts as a call only when a ( follows it, with only spaces between. Matching goes through
// namesFunction, so a shortened known name such as SUBS counts as known.
std::string unknownFunction(std::string_view text) {
  const auto isWord = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '[') {  // a text constant
      const char close = c == '[' ? ']' : c;
      const std::size_t end = text.find(close, i + 1);
      i = end == std::string_view::npos ? text.size() : end + 1;
      continue;
    }
    if (!isWord(c)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && isWord(text[j])) ++j;
    const std::string word(text.substr(i, j - i));
    std::size_t k = j;
    while (k < text.size() && text[k] == ' ') ++k;
    if (k < text.size() && text[k] == '(') {
      std::string upper = word;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      bool known = false;
      for (const char* f : {"UPPER", "SUBSTR", "LEFT", "STR", "DTOS"}) known = known || namesFunction(upper, f);
      if (!known) return word;
    }
    i = j;
  }
  return {};
}

// A bare field of any keyable type is accepted, and plainField is found by matching that field's
// offset. Any other root must give text, or nullopt is returned.
std::optional<KeyExpr> compileKeyExpr(std::string_view text, const std::vector<FieldLayout>& fields,
                                      CodePage cp) {
  Node root = Parser(text, fields, cp).parse();
  if (!root) return std::nullopt;
  KeyExpr e;
  if (root->kind == KeyNode::Field) {
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].offset == root->offset) e.plainField_ = static_cast<int>(i);
  } else if (root->type != 'C') {
    return std::nullopt;
  }
  e.root_ = root;
  e.width_ = root->width;
  return e;
}

}  // namespace tarvel::dbase::detail
