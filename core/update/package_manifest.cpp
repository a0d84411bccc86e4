/*
 * Converts between the XML package description and PackageManifest. Parse runs an XmlReader over
 * the text; the reader moves a single cursor, m_at, forward and builds a tree of XmlElement, from
 * which ChildText picks the trimmed fields. A syntax error met at any depth ends the whole parse
 * with nullopt, so callers get a complete manifest or none. ToXml writes the same layout and
 * escapes with the entities that Reference turns back into characters.
 */
#include "update/package_manifest.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "base/file_text.h"
#include "base/text.h"
#include "base/utf8.h"

namespace vellmar {

namespace {

// Text joins the element's own text and CDATA runs in document order, even when children stand
// between them; the text of a child stays in that child.
struct XmlElement {
  std::string Name;
  std::string Text;
  std::vector<XmlElement> Children;

  // The first of several children with the same name wins. The pointer leads into Children, so it
  // holds only while the tree lives unchanged.
  const XmlElement* Child(std::string_view name) const {
    for (const XmlElement& child : Children) {
      if (child.Name == name) return &child;
    }
    return nullptr;
  }
};

/// A small reader for the well-formed subset that package descriptions use: elements, attributes
/// (skipped), text, the five named entities and character references, comments, CDATA and
/// processing instructions. Document type declarations are refused, so nothing is ever expanded.
class XmlReader {
 public:
  // Keeps a view, not a copy: the text must outlive the reader. The finished tree owns its strings
  // and does not depend on it.
  explicit XmlReader(std::string_view text) : m_text(text) {}

  std::optional<XmlElement> Document() {
    // A UTF-8 byte order mark is three bytes long; left in place, it would stand before the first
    // "<" and fail the root element.
    if (m_text.starts_with("\xEF\xBB\xBF")) m_at = 3;
    if (!SkipMisc()) return std::nullopt;
    XmlElement root;
    // After the root only white space, comments and processing instructions may follow, so a
    // second root or stray text fails the document.
    if (!Element(root, 0) || !SkipMisc() || m_at != m_text.size()) return std::nullopt;
    return root;
  }

 private:
  // Bounds the recursion of Element, and with it the stack that deeply nested input can use. The
  // root has depth 0, so 32 nested levels pass and a 33rd fails.
  static constexpr int kMaxDepth = 32;

  bool StartsWith(std::string_view prefix) const { return m_text.substr(m_at).starts_with(prefix); }

  void SkipSpace() {
    while (m_at < m_text.size() && IsSpace(m_text[m_at])) ++m_at;
  }

  bool SkipPast(std::string_view end) {
    std::size_t found = m_text.find(end, m_at);
    if (found == std::string_view::npos) return false;
    m_at = found + end.size();
    return true;
  }

  /// White space, comments and processing instructions outside the root element.
  bool SkipMisc() {
    for (;;) {
      SkipSpace();
      if (StartsWith("<?")) {
        if (!SkipPast("?>")) return false;
      } else if (StartsWith("<!--")) {
        if (!SkipPast("-->")) return false;
      } else {
        // Anything else beginning with "<!", such as a document type declaration, fails here; any
        // other input is left for the caller to judge.
        return !StartsWith("<!");
      }
    }
  }

  static bool IsNameChar(char c) {
    // Bytes from 0x80 up count as name characters, which keeps multi-byte UTF-8 names whole. The
    // cast matters where char is signed, as such bytes would compare as negative.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
  }

  std::string Name() {
    std::size_t start = m_at;
    while (m_at < m_text.size() && IsNameChar(m_text[m_at])) ++m_at;
    return std::string(m_text.substr(start, m_at - start));
  }

  // Cuts up to the last colon: "nu:id" becomes "id", and "id" stays as it is.
  static std::string LocalName(const std::string& name) {
    std::size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
  }

  bool Attributes() {
    for (;;) {
      SkipSpace();
      if (m_at >= m_text.size()) return false;
      // The cursor stays on ">" or "/>", because Element still has to tell an open tag from an
      // empty element.
      if (m_text[m_at] == '>' || StartsWith("/>")) return true;
      if (Name().empty()) return false;
      SkipSpace();
      if (!StartsWith("=")) return false;
      ++m_at;
      SkipSpace();
      if (m_at >= m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\'')) return false;
      char quote = m_text[m_at++];
      // Looks for the same quote that opened the value, so a ">" or the other kind of quote inside
      // it does not end the tag.
      std::size_t end = m_text.find(quote, m_at);
      if (end == std::string_view::npos) return false;
      m_at = end + 1;
    }
  }

  // Takes the name between "&" and ";" and appends the character it stands for: "#65" and "#x41"
  // both give "A", the latter as 4 * 16 + 1 = 65.
  static bool Reference(std::string_view name, std::string& out) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (auto [entity, c] : kNamed) {
      if (name == entity) {
        out += c;
        return true;
      }
    }
    if (name.size() < 2 || name[0] != '#') return false;
    bool hex = name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    // Eight digits fit 32 bits in either base, so the sum below cannot wrap round to a valid code
    // point.
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t code = 0;
    for (char c : digits) {
      int digit = (c >= '0' && c <= '9')          ? c - '0'
                  : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                  : -1;
      if (digit < 0) return false;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    // Zero, surrogates and values above the last Unicode code point are refused before anything is
    // appended.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    utf8::Append(out, code);
    return true;
  }

  bool Text(std::string& out) {
    while (m_at < m_text.size() && m_text[m_at] != '<') {
      char c = m_text[m_at++];
      if (c != '&') {
        out += c;
        continue;
      }
      std::size_t end = m_text.find(';', m_at);
      if (end == std::string_view::npos || !Reference(m_text.substr(m_at, end - m_at), out)) return false;
      m_at = end + 1;
    }
    return true;
  }

  // Reads one element from its "<" to just past its end tag, calling itself for children. On
  // failure the element may be half filled; Document then discards the tree.
  bool Element(XmlElement& element, int depth) {
    if (depth >= kMaxDepth || !StartsWith("<")) return false;
    ++m_at;
    std::string rawName = Name();
    if (rawName.empty() || !Attributes()) return false;
    element.Name = LocalName(rawName);
    if (StartsWith("/>")) {
      m_at += 2;
      return true;
    }
    ++m_at;
    for (;;) {
      if (m_at >= m_text.size()) return false;
      if (StartsWith("</")) break;
      if (StartsWith("<!--")) {
        if (!SkipPast("-->")) return false;
      } else if (StartsWith("<![CDATA[")) {
        std::size_t start = m_at + 9;
        if (!SkipPast("]]>")) return false;
        // SkipPast has moved beyond "]]>", hence the 3. For "<![CDATA[ab]]>" at position 0, start
        // is 9 and m_at 14, which leaves 14 - 3 - 9 = 2 characters, taken without decoding
        // references.
        element.Text.append(m_text.substr(start, m_at - 3 - start));
      } else if (StartsWith("<?")) {
        if (!SkipPast("?>")) return false;
      } else if (StartsWith("<!")) {
        return false;
      } else if (StartsWith("<")) {
        element.Children.emplace_back();
        // The reference to the new child stays valid, since the recursive call grows only the
        // child's own list and not this one.
        if (!Element(element.Children.back(), depth + 1)) return false;
      } else if (!Text(element.Text)) {
        return false;
      }
    }
    m_at += 2;
    // Compares the names with their prefixes, so "<a:id>" is not closed by "</b:id>" although both
    // have the local name "id".
    if (Name() != rawName) return false;
    SkipSpace();
    if (!StartsWith(">")) return false;
    ++m_at;
    return true;
  }

  std::string_view m_text;
  std::size_t m_at = 0;
};

std::string EscapeXml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// A missing child and an empty one both give an empty string; Parse relies on this to treat them
// alike.
std::string ChildText(const XmlElement& parent, std::string_view name) {
  const XmlElement* child = parent.Child(name);
  return child ? std::string(Trim(child->Text)) : std::string();
}

}  // namespace

std::string PackageManifest::ToString() const {
  return "PackageManifest { Id = " + Id + ", Title = " + Title + ", Version = " + Version.ToFullString() +
         ", Channel = " + Channel + ", MainExe = " + MainExe + " }";
}

std::string PackageManifest::ToXml() const {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<package xmlns=\"http://schemas.microsoft.com/packaging/2010/07/nuspec.xsd\">\n  <metadata>\n";
  const std::pair<const char*, std::string> fields[] = {
      {"id", Id}, {"title", Title}, {"version", Version.ToFullString()}, {"channel", Channel}, {"mainExe", MainExe}};
  for (const auto& [name, value] : fields) {
    // An omitted field reads back as empty through ChildText, so leaving it out loses nothing.
    if (value.empty()) continue;
    xml += "    <" + std::string(name) + ">" + EscapeXml(value) + "</" + name + ">\n";
  }
  return xml + "  </metadata>\n</package>\n";
}

std::optional<PackageManifest> PackageManifest::Parse(std::string_view text) {
  auto root = XmlReader(text).Document();
  if (!root || root->Name != "package") return std::nullopt;
  const XmlElement* metadata = root->Child("metadata");
  if (!metadata) return std::nullopt;
  PackageManifest manifest;
  manifest.Id = ChildText(*metadata, "id");
  auto version = SemanticVersion::Parse(ChildText(*metadata, "version"));
  // Only the id and the version are required; title, channel and main program may stay empty.
  if (manifest.Id.empty() || !version) return std::nullopt;
  manifest.Version = std::move(*version);
  manifest.Title = ChildText(*metadata, "title");
  manifest.Channel = ChildText(*metadata, "channel");
  manifest.MainExe = ChildText(*metadata, "mainExe");
  return manifest;
}

std::optional<PackageManifest> PackageManifest::Read(const std::filesystem::path& path) {
  std::optional<std::string> content = ReadWholeFile(path);
  if (!content) return std::nullopt;
  return Parse(*content);
}

}  // namespace vellmar
