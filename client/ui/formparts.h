// Building a dialog's controls in code: each control is owned by the form, named, placed on
// its parent at fixed bounds and, where it has one, captioned.
#pragma once
#include "platform/ui/uicontrols.h"

template <class T>
T* PlaceControl(TComponent* owner, TWinControl* parent, const char* name, int left, int top,
                int width, int height) {
    auto* c = new T(owner);
    c->Name = name;
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

template <class T>
T* PlaceCaptioned(TComponent* owner, TWinControl* parent, const char* name, const char* caption,
                  int left, int top, int width, int height) {
    T* c = PlaceControl<T>(owner, parent, name, left, top, width, height);
    c->SetCaption(caption);
    return c;
}
