// Reading one configuration document and merging it into what earlier
// documents defined.
#include <pugixml.hpp>

#include <optional>
#include <string>

#include "script/integer_text.h"
#include "script/scnparser.h"
#include "script/split_fields.h"

namespace kovra {

namespace {

// Ends the reading of a document; what was merged before stays.
struct BrokenDocument {};

// The text of the first child element `name`, or `fallback` without one.
std::string ChildText(pugi::xml_node node, const char* name, const char* fallback = "") {
  pugi::xml_node child = node.child(name);
  return child ? child.text().get() : fallback;
}

int32_t ChildInteger(pugi::xml_node node, const char* name, const char* fallback) {
  pugi::xml_node child = node.child(name);
  if (!child && !fallback) throw BrokenDocument{};
  std::optional<int32_t> value = ReadIntegerText(child ? child.text().get() : fallback);
  if (!value) throw BrokenDocument{};
  return *value;
}

class DocumentReader {
 public:
  explicit DocumentReader(scnparser& parser) : parser_(parser) {}

  void Read(std::string_view document) {
    pugi::xml_document xml;
    if (!xml.load_buffer(document.data(), document.size())) throw BrokenDocument{};
    pugi::xml_node root = xml.document_element();
    if (!root) throw BrokenDocument{};

    ReadVariables(root);
    if (pugi::xml_node list = root.child("games")) {
      for (pugi::xml_node game : list.children("game")) ReadGame(game);
    }
    if (pugi::xml_node progress = root.child("progressbar")) ReadProgressBar(progress);
    if (std::string game = ChildText(root, "defaultgame"); !game.empty()) {
      // A document that names a default game also resets the current one.
      parser_.defaultGame = game;
      parser_.gameType = game;
    }
    if (std::string script = ChildText(root, "defaultscript"); !script.empty()) parser_.defaultScript = script;
  }

 private:
  void ReadVariables(pugi::xml_node element) {
    pugi::xml_node list = element.child("variables");
    if (!list) return;
    for (pugi::xml_node variable : list.children("variable")) {
      std::string name = ChildText(variable, "name");
      if (name.empty()) continue;
      pugi::xml_node value = variable.child("value");
      if (!value) throw BrokenDocument{};
      const std::string type = value.attribute("type").value();
      std::string text;
      // Values are evaluated as typed forms and never expanded.
      if (type == "registry") {
        text = ValueText(parser_.Evaluate("registry{" + ChildText(value, "rootkey") + ":" + ChildText(value, "path") +
                                          ":" + ChildText(value, "name") + "}"));
      } else if (type == "string" || type.empty()) {
        text = ValueText(parser_.Evaluate("string{" + std::string(value.text().get()) + "}"));
      } else if (type == "integer") {
        text = ValueText(parser_.Evaluate("integer{" + std::string(value.text().get()) + "}"));
      }
      parser_.SetVariable(name, text, std::string_view(variable.attribute("type").value()) == "constant");
    }
  }

  void ReadGame(pugi::xml_node element) {
    const std::string codename = ChildText(element, "codename");
    TGame* game = nullptr;
    for (TGame& known : parser_.games) {
      if (known.codename == codename) {
        game = &known;
        break;
      }
    }
    if (!game) game = &parser_.games.emplace_back();
    game->title = ChildText(element, "title");
    game->codename = codename;
    game->rootdir = ChildText(element, "rootdir");
    // Reading the variables may evaluate registry forms but never touches
    // `games`, so `game` stays valid.
    ReadVariables(element);
    if (pugi::xml_node filesystem = element.child("filesystem")) {
      game->fatFilename = ChildText(filesystem, "fatFilename", "fifa.fat");
      if (pugi::xml_node rules = filesystem.child("fatexceptions")) {
        for (pugi::xml_node rule : rules.children("fatexception")) MergeRule(*game, rule);
      }
    }
  }

  // A rule is keyed by its lower-cased pattern: a known one changes in
  // place, keeping its position; a new one goes to the end. The whole
  // element is read before anything changes, so a bad one leaves no
  // half-filled rule behind.
  static void MergeRule(TGame& game, pugi::xml_node element) {
    TFatException read;
    read.match = ChildText(element, "match");
    read.size = ChildInteger(element, "size", "0");
    read.actualsize = LowerCase(ChildText(element, "actualsize")) == "true";
    const std::string compression = LowerCase(ChildText(element, "compression", "nochange"));

    const std::string key = LowerCase(read.match);
    TFatException* rule = nullptr;
    for (TFatException& known : game.fatexceptions) {
      if (LowerCase(known.match) == key) {
        rule = &known;
        break;
      }
    }
    if (!rule) {
      rule = &game.fatexceptions.emplace_back();
      rule->compression = 0;  // a new rule starts all zero
    }
    if (compression == "on") read.compression = 1;
    else if (compression == "off") read.compression = 0;
    else if (compression == "nochange") read.compression = 3;
    else read.compression = rule->compression;  // an unknown word changes nothing
    *rule = read;
  }

  void ReadProgressBar(pugi::xml_node element) {
    parser_.SetVariable("$_SHOWPROGRESS$", ChildText(element, "visible", "0"), false);
    TEventer* eventer = parser_.eventer;
    if (eventer) eventer->Title = ChildText(element, "title");
    pugi::xml_node list = element.child("sections");
    if (!list) return;
    // Sections are replaced as a whole, and only once all of them are read.
    TPBarSectionArr sections;
    for (pugi::xml_node section : list.children("section")) {
      sections.push_back(TPBarSection{ChildText(section, "codename"), ChildText(section, "text"),
                                      ChildInteger(section, "part", nullptr)});
    }
    if (eventer) eventer->Sections = std::move(sections);
  }

  scnparser& parser_;
};

}  // namespace

void scnparser::ReadConfiguration(std::string_view document) {
  try {
    DocumentReader(*this).Read(document);
  } catch (const BrokenDocument&) {
    Say(mkWarning, "config.xml is not well formed");
  }
}

}  // namespace kovra
