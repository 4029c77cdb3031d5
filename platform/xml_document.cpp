// The platform-neutral half of the XML tree: finding children and
// attributes. Parsing lives in the platform folders.
#include "platform/xml_document.h"

namespace kovra {

const XmlElement* XmlElement::Child(std::string_view childName) const {
  for (const XmlElement& child : children) {
    if (child.name == childName) return &child;
  }
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::Children(std::string_view childName) const {
  std::vector<const XmlElement*> found;
  for (const XmlElement& child : children) {
    if (child.name == childName) found.push_back(&child);
  }
  return found;
}

std::string XmlElement::Attribute(std::string_view attributeName) const {
  for (const auto& [attributeKey, value] : attributes) {
    if (attributeKey == attributeName) return value;
  }
  return {};
}

}  // namespace kovra
