#include "progressbar/win32/progress_window.h"

#include <windows.h>
#include <commctrl.h>

#include <cwchar>

namespace qvspbar {

namespace {

constexpr int kWidth = 362;
constexpr int kHeight = 65;
// The corner ellipse of a rounded shape: a quarter of its shorter side.
constexpr int kCorner = kHeight / 4;
constexpr int kMostMessagesPerCall = 500;
constexpr const wchar_t* kClassName = L"KovraProgressWindow";
constexpr int kMinimiseId = 1;

// Purple is the colour key: whatever is painted purple is not there.
constexpr COLORREF kKey = RGB(128, 0, 128);
constexpr COLORREF kBody = RGB(255, 255, 255);
constexpr COLORREF kOutline = RGB(0, 0, 0);
constexpr COLORREF kInfoColour = RGB(192, 192, 192);

constexpr RECT kInfoPlace{8, 7, 8 + 326, 7 + 14};
constexpr RECT kCaptionPlace{8, 46, 8 + 345, 46 + 14};

HFONT FixedPitchFont(int weight) {
  return CreateFontW(-11, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, nullptr);
}

void DrawLabel(HDC dc, const std::wstring& text, HFONT font, COLORREF colour, RECT place) {
  HGDIOBJ previous = SelectObject(dc, font);
  SetTextColor(dc, colour);
  // Long texts end in an ellipsis instead of running off the body.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place,
            DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, previous);
}

void DrawMinimiseButton(const DRAWITEMSTRUCT& item) {
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  HBRUSH face = CreateSolidBrush(pressed ? RGB(220, 220, 220) : kBody);
  FillRect(item.hDC, &item.rcItem, face);
  DeleteObject(face);
  HBRUSH glyph = CreateSolidBrush(RGB(64, 64, 64));
  const RECT bar{item.rcItem.left + 3, item.rcItem.top + 8, item.rcItem.left + 10, item.rcItem.top + 10};
  FillRect(item.hDC, &bar, glyph);
  DeleteObject(glyph);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* owner = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
      break;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT:
      if (owner) {
        owner->Paint();
        return 0;
      }
      break;
    case WM_DRAWITEM:
      if (owner && wParam == kMinimiseId) {
        DrawMinimiseButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      }
      break;
    case WM_COMMAND:
      if (owner && LOWORD(wParam) == kMinimiseId && HIWORD(wParam) == BN_CLICKED) {
        owner->Minimise();
        return 0;
      }
      break;
    case WM_CLOSE:
      // Closing (Alt+F4, the taskbar) would end the window under the caller's
      // feet; it minimises instead. Only the library's close frees it.
      ShowWindow(window, SW_MINIMIZE);
      return 0;
    case WM_NCDESTROY:
      if (owner) owner->Forget();
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void ProcessPendingMessages() {
  MSG message;
  for (int handled = 0; handled < kMostMessagesPerCall && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
       ++handled) {
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool ProgressWindow::RegisterWindowClass(HINSTANCE module) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  if (!InitCommonControlsEx(&controls)) return false;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = module;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = kClassName;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void ProgressWindow::UnregisterWindowClass(HINSTANCE module) { UnregisterClassW(kClassName, module); }

ProgressWindow::ProgressWindow(HINSTANCE module) {
  // Centred on the primary screen, so it never straddles two monitors.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
  // WS_POPUP: no border and no caption, so the window is its client area.
  // WS_SYSMENU and WS_MINIMIZEBOX let the taskbar minimise and restore it.
  HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_APPWINDOW, kClassName, L"",
                                WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, left, top, kWidth,
                                kHeight, nullptr, nullptr, module, this);
  if (!window) return;
  window_ = window;
  SetLayeredWindowAttributes(window, kKey, 0, LWA_COLORKEY);

  infoFont_ = FixedPitchFont(FW_BOLD);
  captionFont_ = FixedPitchFont(FW_NORMAL);

  // The button takes no focus from the keyboard: it is there for the mouse.
  minimise_ = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 339, 6, 13, 13, window,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kMinimiseId)), module, nullptr);

  // A click on the bar does nothing: anything modal would stop the run.
  bar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 8, 25, 345, 17, window,
                         nullptr, module, nullptr);
  if (bar_) SendMessageW(bar_, PBM_SETRANGE32, 0, 100);
}

ProgressWindow::~ProgressWindow() {
  if (window_) {
    HWND window = window_;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    window_ = nullptr;
    DestroyWindow(window);
  }
  if (infoFont_) DeleteObject(infoFont_);
  if (captionFont_) DeleteObject(captionFont_);
}

void ProgressWindow::SetVersion(int32_t major, int32_t minor, int32_t build) {
  if (!window_) return;
  wchar_t text[80];
  std::swprintf(text, sizeof text / sizeof text[0], L"Kovra v.%d.%d.%d - working", major, minor, build);
  info_ = text;
  InvalidateRect(window_, &kInfoPlace, FALSE);
}

void ProgressWindow::SetSection(const std::wstring& text, int32_t part) {
  if (!window_) return;
  sections_.StartSection(part);
  ShowBar();
  caption_ = text;
  ShowIfHidden();
  Repaint();
}

void ProgressWindow::SetProgress(int32_t current, int32_t total) {
  if (!window_) return;
  sections_.SetProgress(current, total);
  ShowBar();
  ProcessPendingMessages();
  ShowIfHidden();
}

void ProgressWindow::SetTitle(const std::wstring& text) {
  if (!window_) return;
  // Not drawn on the borderless window; the taskbar shows it.
  SetWindowTextW(window_, text.c_str());
  Repaint();
}

void ProgressWindow::Paint() {
  PAINTSTRUCT paint;
  HDC screen = BeginPaint(window_, &paint);
  // Drawn off screen first, so the labels never flicker over an empty body.
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, kWidth, kHeight);
  HGDIOBJ previousBitmap = SelectObject(dc, canvas);

  const RECT all{0, 0, kWidth, kHeight};
  HBRUSH key = CreateSolidBrush(kKey);
  FillRect(dc, &all, key);
  DeleteObject(key);

  HBRUSH body = CreateSolidBrush(kBody);
  HPEN outline = CreatePen(PS_SOLID, 1, kOutline);
  HGDIOBJ previousBrush = SelectObject(dc, body);
  HGDIOBJ previousPen = SelectObject(dc, outline);
  RoundRect(dc, 0, 0, kWidth, kHeight, kCorner, kCorner);
  SelectObject(dc, previousPen);
  SelectObject(dc, previousBrush);
  DeleteObject(outline);
  DeleteObject(body);

  SetBkMode(dc, TRANSPARENT);
  DrawLabel(dc, info_, infoFont_, kInfoColour, kInfoPlace);
  DrawLabel(dc, caption_, captionFont_, GetSysColor(COLOR_WINDOWTEXT), kCaptionPlace);

  BitBlt(screen, 0, 0, kWidth, kHeight, dc, 0, 0, SRCCOPY);
  SelectObject(dc, previousBitmap);
  DeleteObject(canvas);
  DeleteDC(dc);
  EndPaint(window_, &paint);
}

void ProgressWindow::Minimise() {
  ShowWindow(window_, SW_MINIMIZE);
  ProcessPendingMessages();
}

void ProgressWindow::ShowBar() {
  if (bar_) SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(sections_.Position()), 0);
}

void ProgressWindow::ShowIfHidden() {
  // A minimised window is still visible, so it stays minimised. Showing the
  // window must not take the keyboard from what the user is doing.
  if (window_ && !IsWindowVisible(window_)) {
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
  }
}

void ProgressWindow::Repaint() {
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

}  // namespace qvspbar
