// The XML tree is what the configuration reader sees on every platform, so
// each case here holds on Linux (pugixml) and Windows (XmlLite) alike.
#include "platform/xml_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovra {
namespace {

TEST(XmlDocumentTest, ElementsAttributesAndChildrenInDocumentOrder) {
  // The declaration, the comment and the processing instruction are all skipped; only elements
  // become nodes.
  std::optional<XmlElement> root = ReadXmlDocument(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- games -->\n"
      "<config version='2' type=\"a &amp; b\">\n"
      "  <game><codename>one</codename></game>\n"
      "  <other/>\n"
      "  <game id=\"x\"><codename>two</codename><codename>ignored</codename></game>\n"
      "  <?skip me?>\n"
      "</config>\n");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "config");
  EXPECT_EQ(root->Attribute("version"), "2");
  // Entity references inside attribute values are expanded, and single and double quotes both
  // work.
  EXPECT_EQ(root->Attribute("type"), "a & b");
  // A missing attribute reads as an empty string rather than failing.
  EXPECT_EQ(root->Attribute("missing"), "");
  // The three children are the two game elements and other, in document order.
  ASSERT_EQ(root->children.size(), 3u);
  EXPECT_EQ(root->children[1].name, "other");
  // Children returns pointers to every child with that name, while Child returns the first one or
  // nullptr.
  std::vector<const XmlElement*> games = root->Children("game");
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0]->Child("codename")->text, "one");
  EXPECT_EQ(games[1]->Child("codename")->text, "two");  // the first of two
  EXPECT_EQ(games[1]->Attribute("id"), "x");
  EXPECT_EQ(root->Child("nothing"), nullptr);
  EXPECT_TRUE(root->Children("nothing").empty());
}

TEST(XmlDocumentTest, TextIsTheFirstRunThatIsNotWhiteSpaceAlone) {
  struct Case {
    const char* element;
    const char* text;
  } cases[] = {
      {"<a>plain</a>", "plain"},
      {"<a>  padded  </a>", "  padded  "},
      {"<a>   </a>", ""},
      {"<a/>", ""},
      {"<a>\n  <b>inner</b>\n  after\n</a>", "\n  after\n"},
      {"<a>first<b/>second</a>", "first"},
      {"<a>first<!-- note -->second</a>", "first"},
      {"<a><![CDATA[<raw> & text]]></a>", "<raw> & text"},
      {"<a>x &lt; y &amp;&amp; &#65;&#x42;</a>", "x < y && AB"},
      {"<a>one\r\ntwo\rthree</a>", "one\ntwo\nthree"},
  };
  for (const Case& c : cases) {
    std::optional<XmlElement> root = ReadXmlDocument(c.element);
    ASSERT_TRUE(root) << c.element;
    // Only the first run of character data that is not pure white space counts, kept with its own
    // spaces. CDATA and character references count as text, and every line end becomes \n.
    EXPECT_EQ(root->text, c.text) << c.element;
  }
}

TEST(XmlDocumentTest, DocumentsThatAreNotWellFormedAreRefused) {
  const char* documents[] = {
      "",
      "   ",
      "just text",
      "<a>",
      "<a></b>",
      "<a><b></a></b>",
      "<a x=1/>",
      "<a x=\"1\" x=\"2\"/>",
      "<a/><b/>",
      "<a/>trailing",
#ifndef _WIN32
      // Wine's XmlLite keeps an undefined entity as written (Windows' refuses it).
      "<a>&undefined;</a>",
#endif
      "<!DOCTYPE a [<!ENTITY e \"expanded\">]><a>&e;</a>",
  };
  // Each of these yields nullopt; no partial tree comes back.
  for (const char* document : documents) EXPECT_FALSE(ReadXmlDocument(document)) << document;
}

TEST(XmlDocumentTest, NestingIsLimited) {
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
  };
  // A document exactly kXmlMaxDepth levels deep is accepted.
  std::optional<XmlElement> deepest = ReadXmlDocument(nested(kXmlMaxDepth));
  ASSERT_TRUE(deepest);
  const XmlElement* inner = &*deepest;
  // Starting from the root, kXmlMaxDepth - 1 steps down reach the innermost element.
  for (int i = 1; i < kXmlMaxDepth; ++i) inner = inner->Child("e");
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->children.empty());
  // One level more is refused, and so is a document 100000 levels deep.
  EXPECT_FALSE(ReadXmlDocument(nested(kXmlMaxDepth + 1)));
  EXPECT_FALSE(ReadXmlDocument(nested(100000)));
}

}  // namespace
}  // namespace kovra
