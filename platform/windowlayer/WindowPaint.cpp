// Invalid regions, WM_PAINT, window DCs and the top-level images' way to the screen.
#include <platform/Kernel.h>
#include <platform/UserWindows.h>

#include <QBackingStore>
#include <QPainter>

#include "GdiObject.h"
#include "LayerWindow.h"
#include "RegionObject.h"
#include "TopLevelWindow.h"
#include "WindowDc.h"

namespace {

// The client area is the whole window, starting at 0,0.
QRegion ClientRegion(const LayerWindow* window) { return QRegion(QRect(QPoint(), window->rect.size())); }

// A DC over the window's client area in its top-level image; paintArea
// (client coordinates) narrows it further for BeginPaint.
HDC MakeWindowDc(LayerWindow* window, const QRegion* paintArea) {
  auto dc = std::make_shared<WindowDc>();
  dc->window = window->handle;
  // The DC holds a weak pointer, so it does not keep the window alive, and drawing through it
  // fails once the window is gone or destroyed.
  std::weak_ptr<LayerWindow> weak = SharedWindowOf(window->handle);
  const QRegion narrow = paintArea != nullptr ? *paintArea : ClientRegion(window);
  // Evaluated at each use, so the DC follows moves, resizes and a replaced top-level image.
  dc->surfaceOf = [weak, narrow](DrawSurface* surface) {
    std::shared_ptr<LayerWindow> self = weak.lock();
    if (!self || self->destroyed) return false;
    LayerWindow* top = TopLevelOf(self.get());
    if (top == nullptr || top->surface.isNull()) return false;
    QImage& image = top->surface;
    // The QImage shares the top-level image's bits without copying them, so drawing lands directly
    // in that image.
    surface->image = QImage(image.bits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    surface->origin = OffsetInTopLevel(self.get());
    // Drawing is clipped to three things: the window's visible part in its top-level, the narrowed
    // area moved to top-level coordinates, and the image bounds. For a window at offset (10,20), a
    // paint area of (0,0,5,5) becomes (10,20,5,5).
    surface->limit = VisibleInTopLevel(self.get()) & narrow.translated(surface->origin) & image.rect();
    return true;
  };
  // The DC stays a registered GDI object until EndPaint or LayerReleaseDc unregisters it.
  return static_cast<HDC>(RegisterGdiObject(std::move(dc)));
}

}  // namespace

void MarkDirty(LayerWindow* window, const QRegion& clientArea) {
  LayerWindow* top = TopLevelOf(window);
  if (top == nullptr) return;
  // The area is moved into top-level coordinates and clipped to the window's visible part. It is
  // then added to the pixels the next FlushTopLevel copies to the screen.
  top->dirty |= clientArea.translated(OffsetInTopLevel(window)) & VisibleInTopLevel(window);
}

void InvalidateRegion(LayerWindow* window, const QRegion& area, bool erase) {
  // Only the client area counts. An empty remainder changes nothing, not even the erase flag.
  const QRegion inside = area & ClientRegion(window);
  if (inside.isEmpty()) return;
  window->invalid |= inside;
  // The erase request sticks until BeginPaint takes it.
  window->erase = window->erase || erase;
  // Without WS_CLIPCHILDREN the parent paints under its children, so they paint again after it.
  if (window->style & WS_CLIPCHILDREN) return;
  for (HWND handle : window->children) {
    LayerWindow* child = LayerWindowOf(handle);
    if (child != nullptr && (child->style & WS_VISIBLE)) {
      // Each visible child receives the area in its own coordinates: for a child at (10,20), the
      // point (15,25) becomes (5,5).
      InvalidateRegion(child, inside.translated(-child->rect.topLeft()), erase);
    }
  }
}

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
  LayerWindow* window = LayerWindowOrFail(handle);
  if (window == nullptr) return FALSE;
  // A null rect invalidates the whole client area.
  InvalidateRegion(window, rect != nullptr ? QRegion(QRectFromRect(*rect)) : ClientRegion(window), erase != FALSE);
  return TRUE;
}

BOOL RedrawWindow(HWND handle, const RECT* rect, HRGN region, UINT flags) {
  LayerWindow* window = LayerWindowOrFail(handle);
  if (window == nullptr) return FALSE;
  if (flags & RDW_INVALIDATE) {
    QRegion area = ClientRegion(window);
    if (rect != nullptr) area = QRegion(QRectFromRect(*rect));
    // A valid region wins over rect, and rect wins over the whole client area. Only
    // RDW_INVALIDATE, RDW_ERASE and RDW_UPDATENOW are acted on.
    if (auto object = LookupGdiAs<RegionObject>(region)) area = object->region;
    InvalidateRegion(window, area, (flags & RDW_ERASE) != 0);
  }
  if (flags & RDW_UPDATENOW) UpdateWindow(handle);
  return TRUE;
}

BOOL UpdateWindow(HWND handle) {
  LayerWindow* window = LayerWindowOf(handle);
  if (window == nullptr) return FALSE;
  LayerWindow* top = TopLevelOf(window);
  // Paints the whole tree of the window's top-level, not only this window, and then flushes it.
  PaintTree(top);
  FlushTopLevel(top);
  return TRUE;
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
  LayerWindow* window = LayerWindowOf(handle);
  if (window == nullptr || paint == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const QRegion area = window->invalid;
  const bool erase = window->erase;
  // The invalid area and the erase flag are taken and cleared before the procedure draws, and the
  // DC is limited to that area.
  window->invalid = QRegion();
  window->erase = false;
  HDC dc = MakeWindowDc(window, &area);
  paint->hdc = dc;
  paint->rcPaint = RectFromQRect(area.boundingRect());
  paint->fErase = erase ? TRUE : FALSE;
  // fErase ends TRUE only when erasing was asked for and WM_ERASEBKGND returned 0, which tells the
  // procedure to erase the background itself.
  if (erase) paint->fErase = SendMessageW(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  // The painted area is marked so the next flush carries it to the screen.
  MarkDirty(window, area);
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  // Only the DC is freed; the window handle is not looked at. Fails when hdc is not a window DC.
  if (paint == nullptr || !LookupGdiAs<WindowDc>(paint->hdc)) return FALSE;
  UnregisterGdiObject(paint->hdc);
  return TRUE;
}

HDC LayerGetDc(HWND handle) {
  LayerWindow* window = LayerWindowOrFail(handle);
  if (window == nullptr) return nullptr;
  // What is drawn through it reaches the screen at the next flush.
  MarkDirty(window, ClientRegion(window));
  return MakeWindowDc(window, nullptr);
}

int LayerReleaseDc(HWND, HDC dc) {
  if (!LookupGdiAs<WindowDc>(dc)) return 0;
  UnregisterGdiObject(dc);
  return 1;
}

namespace {

void PaintWindow(LayerWindow* window) {
  // A hidden or destroyed window skips its whole subtree.
  if (!(window->style & WS_VISIBLE) || window->destroyed) return;
  if (!window->invalid.isEmpty()) {
    const HWND handle = window->handle;
    // WM_PAINT is sent only when something is invalid. The window is looked up again afterwards
    // because the procedure may destroy it.
    SendMessageW(handle, WM_PAINT, 0, 0);
    window = LayerWindowOf(handle);
    if (window == nullptr) return;
    // A procedure that does not paint would otherwise be asked forever.
    window->invalid = QRegion();
    window->erase = false;
  }
  // Bottom first: the first child is on top.
  const std::vector<HWND> children = window->children;
  // Parents paint before their children, and children go from last to first, so the first child
  // ends up on top. The copied list keeps the loop valid if a procedure changes the children.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (LayerWindow* child = LayerWindowOf(*it)) PaintWindow(child);
  }
}

}  // namespace

void PaintTree(LayerWindow* topLevel) {
  if (topLevel != nullptr) PaintWindow(topLevel);
}

void FlushTopLevel(LayerWindow* top) {
  // Nothing happens while the window is not exposed, and the dirty area then waits for a later
  // flush.
  if (top == nullptr || !top->qt || top->dirty.isEmpty() || !top->qt->isExposed()) return;
  QBackingStore* store = top->qt->store();
  const QRegion area = top->dirty & top->surface.rect();
  top->dirty = QRegion();
  // The backing store is sized to the image before painting.
  if (store->size() != top->surface.size()) store->resize(top->surface.size());
  store->beginPaint(area);
  {
    QPainter painter(store->paintDevice());
    // Source mode replaces the store's pixels with the image's instead of blending them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Only the dirty rectangles are copied and then flushed.
    for (const QRect& rect : area) painter.drawImage(rect, top->surface, rect);
  }
  store->endPaint();
  store->flush(area);
}

void PaintAndFlush() {
  // By handle: a procedure may destroy any window while it paints.
  std::vector<HWND> handles;
  // Top-levels are handled one by one, with each tree painted before its image is flushed.
  for (LayerWindow* top : ThreadTopLevels()) handles.push_back(top->handle);
  for (HWND handle : handles) {
    if (LayerWindow* top = LayerWindowOf(handle)) PaintTree(top);
    if (LayerWindow* top = LayerWindowOf(handle)) FlushTopLevel(top);
  }
}
