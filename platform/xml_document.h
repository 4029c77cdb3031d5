#pragma once
// Reading an XML document (the configuration documents) into a tree of
// elements. Only what a reader of such documents needs is kept: element
// names, attributes and the text of each element. The same document gives
// the same tree on every platform; each platform parses with its own system
// or distribution library.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovra {

// Elements nested deeper than this make a document unreadable, so that a
// hostile file cannot exhaust the stack.
constexpr int kXmlMaxDepth = 256;

struct XmlElement {
  // The qualified name as written ("prefix:name").
  std::string name;
  // The first run of character data (text or a CDATA section) directly in
  // the element that is not white space alone, with references decoded and
  // line ends made LF; "" when there is none. Later runs are not kept.
  std::string text;
  // In document order, values decoded.
  std::vector<std::pair<std::string, std::string>> attributes;
  // The child elements in document order.
  std::vector<XmlElement> children;

  // The first child element named `childName`, or nullptr.
  const XmlElement* Child(std::string_view childName) const;
  // Every child element named `childName`, in document order.
  std::vector<const XmlElement*> Children(std::string_view childName) const;
  // The value of the attribute `attributeName`, "" when it is absent.
  std::string Attribute(std::string_view attributeName) const;
};

// The document element of `document`, with everything below it. nullopt
// when the document is not well-formed XML, has no document element or more
// than one, declares a document type (no entity of a document type is ever
// expanded), nests elements deeper than kXmlMaxDepth, or is in an encoding
// the platform's parser does not know. Texts come back in the program's
// 8-bit text (UTF-8 on Linux, the system code page on Windows). Never
// raises but std::bad_alloc.
std::optional<XmlElement> ReadXmlDocument(std::string_view document);

}  // namespace kovra
