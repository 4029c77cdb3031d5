// XML documents through pugixml, which hands back UTF-8 whatever the
// document's declared encoding. pugixml is lenient where XML is not (an
// unknown entity stays as written, an attribute may come twice); those
// documents are refused here, as the Windows build's parser refuses them.
#include <pugixml.hpp>

#include <cstdint>
#include <cstring>

#include "platform/utf8_text.h"
#include "platform/xml_document.h"

namespace kovra {

namespace {

// The number of a character reference ("#65", "#x41") if it names a
// character XML allows.
std::optional<uint32_t> CharacterReference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  const bool hex = body[1] == 'x';
  std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t code = 0;
  for (char c : digits) {
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    code = code * (hex ? 16 : 10) + digit;
  }
  const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                       (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
  if (!allowed) return std::nullopt;
  return code;
}

// Decodes the predefined entities and character references; nullopt for
// any other reference, which no document without a document type defines.
std::optional<std::string> DecodeReferences(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      out += raw[i++];
      continue;
    }
    size_t end = raw.find(';', i);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view body = raw.substr(i + 1, end - i - 1);
    if (body == "amp") out += '&';
    else if (body == "lt") out += '<';
    else if (body == "gt") out += '>';
    else if (body == "quot") out += '"';
    else if (body == "apos") out += '\'';
    else if (std::optional<uint32_t> code = CharacterReference(body)) AppendUtf8(out, *code);
    else return std::nullopt;
    i = end + 1;
  }
  return out;
}

// False when the element or one below it is nested too deeply, holds a
// reference that is not defined, or names an attribute twice.
bool CopyElement(pugi::xml_node node, int depth, XmlElement& out) {
  if (depth > kXmlMaxDepth) return false;
  out.name = node.name();
  for (pugi::xml_attribute attribute : node.attributes()) {
    std::optional<std::string> value = DecodeReferences(attribute.value());
    if (!value) return false;
    for (const auto& [name, known] : out.attributes) {
      if (name == attribute.name()) return false;
    }
    out.attributes.emplace_back(attribute.name(), std::move(*value));
  }
  bool haveText = false;
  for (pugi::xml_node child : node.children()) {
    switch (child.type()) {
      case pugi::node_element:
        if (!CopyElement(child, depth + 1, out.children.emplace_back())) return false;
        break;
      case pugi::node_pcdata: {
        // White space alone never becomes a text node here.
        std::optional<std::string> text = DecodeReferences(child.value());
        if (!text) return false;
        if (!haveText) out.text = std::move(*text);
        haveText = true;
        break;
      }
      case pugi::node_cdata:
        if (!haveText) out.text = child.value();
        haveText = true;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

std::optional<XmlElement> ReadXmlDocument(std::string_view document) {
  // References are decoded in CopyElement, strictly. The document type is
  // kept only to refuse it; read as a fragment, character data outside the
  // document element is kept too, to be refused, where it would be dropped.
  constexpr unsigned kOptions =
      (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_doctype | pugi::parse_fragment;
  pugi::xml_document xml;
  if (!xml.load_buffer(document.data(), document.size(), kOptions)) return std::nullopt;
  pugi::xml_node root;
  for (pugi::xml_node node : xml.children()) {
    if (node.type() == pugi::node_element) {
      if (root) return std::nullopt;
      root = node;
    } else {
      // Character data or a document type outside the document element.
      return std::nullopt;
    }
  }
  if (!root) return std::nullopt;
  XmlElement element;
  if (!CopyElement(root, 1, element)) return std::nullopt;
  return element;
}

}  // namespace kovra
