// Reading one configuration document and merging it into what earlier
// documents defined.
#include <optional>
#include <vector>
#include <string>

#include "platform/xml_document.h"
#include "script/integer_text.h"
#include "script/scnparser.h"
#include "script/split_fields.h"

namespace kovra {

namespace {

// Ends the reading of a document; what was merged before stays.
struct BrokenDocument {};

// The text of the first child element `name`, or `fallback` without one.
std::string ChildText(const XmlElement& element, const char* name, const char* fallback = "") {
  const XmlElement* child = element.Child(name);
  return child ? child->text : fallback;
}

int32_t ChildInteger(const XmlElement& element, const char* name, const char* fallback) {
  const XmlElement* child = element.Child(name);
  if (!child && !fallback) throw BrokenDocument{};
  std::optional<int32_t> value = ReadIntegerText(child ? child->text : std::string(fallback));
  if (!value) throw BrokenDocument{};
  return *value;
}

class DocumentReader {
 public:
  explicit DocumentReader(scnparser& parser) : parser_(parser) {}

  void Read(std::string_view document) {
    std::optional<XmlElement> xml = ReadXmlDocument(document);
    if (!xml) throw BrokenDocument{};
    const XmlElement& root = *xml;

    ReadVariables(root);
    if (const XmlElement* list = root.Child("games")) {
      for (const XmlElement* game : list->Children("game")) ReadGame(*game);
    }
    if (const XmlElement* progress = root.Child("progressbar")) ReadProgressBar(*progress);
    if (const XmlElement* archives = root.Child("archives"); archives && archives->Child("freespace")) {
      parser_.SetVariable("$_FREESPACE$", ChildText(*archives, "freespace"), false);
    }
    if (const XmlElement* history = root.Child("history")) {
      if (history->Child("runs")) parser_.SetVariable("$_HISTORYRUNS$", ChildText(*history, "runs"), false);
      if (history->Child("megabytes")) {
        parser_.SetVariable("$_HISTORYMEGABYTES$", ChildText(*history, "megabytes"), false);
      }
    }
    if (std::string game = ChildText(root, "defaultgame"); !game.empty()) {
      // A document that names a default game also resets the current one.
      parser_.defaultGame = game;
      parser_.gameType = game;
    }
    if (std::string script = ChildText(root, "defaultscript"); !script.empty()) parser_.defaultScript = script;
  }

 private:
  // Returns the names of the variables defined.
  std::vector<std::string> ReadVariables(const XmlElement& element) {
    std::vector<std::string> names;
    const XmlElement* list = element.Child("variables");
    if (!list) return names;
    for (const XmlElement* variable : list->Children("variable")) {
      std::string name = ChildText(*variable, "name");
      if (name.empty()) continue;
      names.push_back(name);
      const XmlElement* value = variable->Child("value");
      if (!value) throw BrokenDocument{};
      const std::string type = value->Attribute("type");
      std::string text;
      // Values are evaluated as typed forms and never expanded.
      if (type == "registry") {
        text = ValueText(parser_.Evaluate("registry{" + ChildText(*value, "rootkey") + ":" + ChildText(*value, "path") +
                                          ":" + ChildText(*value, "name") + "}"));
      } else if (type == "string" || type.empty()) {
        text = ValueText(parser_.Evaluate("string{" + value->text + "}"));
      } else if (type == "integer") {
        text = ValueText(parser_.Evaluate("integer{" + value->text + "}"));
      }
      parser_.SetVariable(name, text, variable->Attribute("type") == "constant");
    }
    return names;
  }

  void ReadGame(const XmlElement& element) {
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
    for (const std::string& name : ReadVariables(element)) parser_.gameVariables[name] = codename;
    if (const XmlElement* filesystem = element.Child("filesystem")) {
      game->fatFilename = ChildText(*filesystem, "fatFilename", "fifa.fat");
      if (const XmlElement* rules = filesystem->Child("fatexceptions")) {
        for (const XmlElement* rule : rules->Children("fatexception")) MergeRule(*game, *rule);
      }
    }
  }

  // A rule is keyed by its lower-cased pattern: a known one changes in
  // place, keeping its position; a new one goes to the end. The whole
  // element is read before anything changes, so a bad one leaves no
  // half-filled rule behind.
  static void MergeRule(TGame& game, const XmlElement& element) {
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

  void ReadProgressBar(const XmlElement& element) {
    parser_.SetVariable("$_SHOWPROGRESS$", ChildText(element, "visible", "0"), false);
    TEventer* eventer = parser_.eventer;
    if (eventer) eventer->Title = ChildText(element, "title");
    const XmlElement* list = element.Child("sections");
    if (!list) return;
    // Sections are replaced as a whole, and only once all of them are read.
    TPBarSectionArr sections;
    for (const XmlElement* section : list->Children("section")) {
      sections.push_back(TPBarSection{ChildText(*section, "codename"), ChildText(*section, "text"),
                                      ChildInteger(*section, "part", nullptr)});
    }
    if (eventer) eventer->Sections = std::move(sections);
  }

  scnparser& parser_;
};

}  // namespace

void scnparser::ReadConfiguration(std::string_view document) {
  // Folders missing from the registry are summed up once the documents are
  // read, and named when a script uses them.
  readingConfiguration_ = true;
  try {
    DocumentReader(*this).Read(document);
  } catch (const BrokenDocument&) {
    Say(mkWarning, "config.xml is not well formed");
  }
  readingConfiguration_ = false;
}

}  // namespace kovra
