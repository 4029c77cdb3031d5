// XML documents through XmlLite, which every Windows since XP SP3 ships.
// It is loaded at run time: mingw has its header but no import library.
#include "platform/win32/windows_api.h"
// After the API: GUIDs named below are defined in this file.
#include <initguid.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <climits>
#include <memory>

#include "platform/win32/wide_text.h"
#include "platform/xml_document.h"

namespace kovra {

namespace {

struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComPointer = std::unique_ptr<Interface, ComRelease>;

struct LibraryRelease {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using LibraryHandle = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryRelease>;

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

bool CurrentName(IXmlReader& reader, std::string& out) {
  const WCHAR* name = nullptr;
  UINT length = 0;
  if (FAILED(reader.GetQualifiedName(&name, &length))) return false;
  out = win32::NarrowText(std::wstring_view(name, length));
  return true;
}

bool CurrentValue(IXmlReader& reader, std::string& out) {
  const WCHAR* value = nullptr;
  UINT length = 0;
  if (FAILED(reader.GetValue(&value, &length))) return false;
  out = win32::NarrowText(std::wstring_view(value, length));
  return true;
}

// Reads the element the reader stands on: its name and attributes.
bool StartElement(IXmlReader& reader, XmlElement& element) {
  if (!CurrentName(reader, element.name)) return false;
  for (HRESULT hr = reader.MoveToFirstAttribute(); hr == S_OK; hr = reader.MoveToNextAttribute()) {
    std::string name, value;
    if (!CurrentName(reader, name) || !CurrentValue(reader, value)) return false;
    // Windows' XmlLite refuses a repeated name; Wine's does not.
    for (const auto& known : element.attributes) {
      if (known.first == name) return false;
    }
    element.attributes.emplace_back(std::move(name), std::move(value));
  }
  return SUCCEEDED(reader.MoveToElement());
}

std::optional<XmlElement> ReadWithReader(IXmlReader& reader) {
  std::optional<XmlElement> root;
  // The open elements, outermost first. Only the innermost one gains
  // children, so the pointers to the others stay valid.
  std::vector<XmlElement*> open;
  std::vector<bool> hasText;
  XmlNodeType type = XmlNodeType_None;
  for (;;) {
    HRESULT hr = reader.Read(&type);
    if (hr == S_FALSE) break;
    if (hr != S_OK) return std::nullopt;
    switch (type) {
      case XmlNodeType_Element: {
        // Asked before the attributes are visited, which moves the reader.
        const bool empty = reader.IsEmptyElement();
        if (open.size() >= static_cast<size_t>(kXmlMaxDepth)) return std::nullopt;
        XmlElement* element;
        if (open.empty()) {
          if (root) return std::nullopt;
          element = &root.emplace();
        } else {
          element = &open.back()->children.emplace_back();
        }
        if (!StartElement(reader, *element)) return std::nullopt;
        if (!empty) {
          open.push_back(element);
          hasText.push_back(false);
        }
        break;
      }
      case XmlNodeType_EndElement:
        if (open.empty()) return std::nullopt;
        open.pop_back();
        hasText.pop_back();
        break;
      case XmlNodeType_Text:
      case XmlNodeType_CDATA:
        if (open.empty()) return std::nullopt;
        if (!hasText.back()) {
          if (!CurrentValue(reader, open.back()->text)) return std::nullopt;
          hasText.back() = true;
        }
        break;
      case XmlNodeType_DocumentType:
        return std::nullopt;
      default:
        break;
    }
  }
  if (!open.empty()) return std::nullopt;
  return root;
}

}  // namespace

std::optional<XmlElement> ReadXmlDocument(std::string_view document) {
  if (document.size() > UINT_MAX) return std::nullopt;
  LibraryHandle xmllite(LoadLibraryW(L"xmllite.dll"));
  if (!xmllite) return std::nullopt;
  auto create = reinterpret_cast<CreateXmlReaderFunction>(
      reinterpret_cast<void*>(GetProcAddress(xmllite.get(), "CreateXmlReader")));
  if (!create) return std::nullopt;

  ComPointer<IStream> stream(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(document.data()), static_cast<UINT>(document.size())));
  if (!stream) return std::nullopt;
  IXmlReader* created = nullptr;
  if (FAILED(create(IID_IXmlReader, reinterpret_cast<void**>(&created), nullptr)) || !created) return std::nullopt;
  ComPointer<IXmlReader> reader(created);
  // The depth is counted here, the same way on every platform; the
  // parser's own limit only has to stay out of its way.
  reader->SetProperty(XmlReaderProperty_MaxElementDepth, kXmlMaxDepth + 1);
  if (FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
      FAILED(reader->SetInput(stream.get()))) {
    return std::nullopt;
  }
  return ReadWithReader(*reader);
}

}  // namespace kovra
