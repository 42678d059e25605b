/*
 * Implements the plain helpers of uitypes.h (system colour mapping, rectangle arithmetic, ASCII
 * case-insensitive compare, trim), the TComponent ownership tree, TStringList and a registry of
 * component class names by page. An owner lists its components, and deleting the owner deletes
 * them last-created first. Each component removes itself from its owner's list in its destructor,
 * which notifies the remaining siblings. FreeNotification links two components both ways, so
 * whichever is destroyed first tells the other through Notification with opRemove and unlinks
 * itself.
 */
#include "platform/ui/uiclasses.h"

#include <algorithm>
#include <fstream>
#include <sstream>

// ---- plain helpers of uitypes.h ----

TColor ColorToRGB(TColor color) {
    // A non-negative colour is plain RGB and its high byte is dropped, so 0x01FF8040 gives
    // 0xFF8040.
    if (color >= 0) return color & 0xFFFFFF;
    // A negative colour is a system colour chosen by its low byte; for example, low byte 0x0D
    // gives RGB(51, 153, 255), and an unlisted byte gives the button-face grey.
    switch (uint32_t(color) & 0xFF) {
        case 0x00:
            return RGB(200, 200, 200);  // scroll bar
        case 0x05:
            return clWhite;  // window
        case 0x06:
            return RGB(100, 100, 100);  // window frame
        case 0x08:
            return clBlack;  // window text
        case 0x0D:
            return RGB(51, 153, 255);  // highlight
        case 0x0E:
            return clWhite;  // highlight text
        case 0x0F:
            return RGB(240, 240, 240);  // button face
        case 0x10:
            return RGB(160, 160, 160);  // button shadow
        case 0x11:
            return RGB(109, 109, 109);  // grey (disabled) text
        case 0x12:
            return clBlack;  // button text
        case 0x14:
            return clWhite;  // button highlight
        case 0x18:
            return RGB(255, 255, 225);  // tool-tip background
        default:
            return RGB(240, 240, 240);
    }
}

TRect IntersectRect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    // Rectangles that do not overlap give an empty TRect{} rather than an inverted one:
    // {0,0,10,10} with {20,0,30,10} yields Left 20, Right 10, and so returns empty.
    if (r.IsEmpty()) return TRect{};
    return r;
}

TRect OffsetRect(const TRect& r, int dx, int dy) {
    return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

static int FoldCase(unsigned char c) {
    // Only ASCII letters are folded; other bytes, including UTF-8 sequences, compare as they are.
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

int CompareText(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int d =
            FoldCase(static_cast<unsigned char>(a[i])) - FoldCase(static_cast<unsigned char>(b[i]));
        if (d != 0) return d;
    }
    // With a shared prefix the shorter string sorts first, so "ab" against "ABC" gives -1.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}

// ---- TComponent ----

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner) {
        // Components created while their owner is being read share its loading state.
        if (FOwner->FState & csLoading) FState |= csLoading;
        if (FOwner->FState & csDesigning) FState |= csDesigning;
        // InsertComponent tells the siblings already owned, but not the owner itself.
        FOwner->InsertComponent(this);
    }
}

TComponent::~TComponent() {
    // Setting csDestroying first makes each child's removal below skip this component's own
    // Notification.
    FState |= csDestroying;
    DestroyComponents();
    // Tell those who asked that this component is gone.
    std::vector<TComponent*> notifies;
    // The list is swapped into a local first, so a Notification that changes FFreeNotifies cannot
    // disturb the loop.
    notifies.swap(FFreeNotifies);
    for (TComponent* c : notifies) {
        auto& back = c->FFreeNotifies;
        // The back-link is dropped before notifying, so c never later notifies this freed
        // component.
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        c->Notification(this, opRemove);
    }
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::InsertComponent(TComponent* c) {
    FComponents.push_back(c);
    for (TComponent* other : FComponents)
        if (other != c) other->Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), c), FComponents.end());
    // The owner is cleared because RemoveComponent runs from c's destructor, and c must not call
    // back into this owner.
    c->FOwner = nullptr;
    if (!(FState & csDestroying)) Notification(c, opRemove);
    // The list is iterated through a copy, since a Notification may add or remove components.
    for (TComponent* other : std::vector<TComponent*>(FComponents))
        other->Notification(c, opRemove);
}

void TComponent::Loaded() {
    FState &= ~csLoading;
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
        FFreeNotifies.push_back(AComponent);
    auto& back = AComponent->FFreeNotifies;
    if (std::find(back.begin(), back.end(), this) == back.end()) back.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent),
                        FFreeNotifies.end());
    auto& back = AComponent->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->Name, name)) return c;
    return nullptr;
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        // Each delete shrinks FComponents through ~TComponent and RemoveComponent, which is what
        // ends the loop.
        delete c;  // removes itself from the list
    }
}

void LoadedTree(TComponent* root) {
    if (!root) return;
    // Only the root's direct components are called, then the root.
    for (int i = 0; i < root->ComponentCount(); ++i) root->Components(i)->Loaded();
    root->Loaded();
}

// ---- TStringList ----

int TStringList::Add(const std::string& s, TObject* o) {
    FItems.push_back(s);
    FObjects.push_back(o);
    return int(FItems.size()) - 1;
}

void TStringList::Insert(int index, const std::string& s) {
    // Out-of-range indexes are clamped: -5 inserts at the front and any index past Count appends;
    // the new item has no object.
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, s);
    FObjects.insert(FObjects.begin() + index, nullptr);
}

void TStringList::Delete(int index) {
    // An out-of-range index is ignored.
    if (index < 0 || index >= Count()) return;
    FItems.erase(FItems.begin() + index);
    FObjects.erase(FObjects.begin() + index);
}

void TStringList::Clear() {
    FItems.clear();
    FObjects.clear();
}

void TStringList::Assign(const TStringList& source) {
    if (&source == this) return;
    FItems = source.FItems;
    // The object pointers are shared with source, not duplicated.
    FObjects = source.FObjects;
}

int TStringList::IndexOf(const std::string& s) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SameText(FItems[i], s)) return int(i);
    return -1;
}

void TStringList::SetText(const std::string& text) {
    Clear();
    size_t i = 0, start = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            Add(text.substr(start, i - start));
            // A CR followed by LF counts as a single break, while a lone CR or LF each end a line;
            // "a\r\nb\n\nc" gives "a", "b", "" and "c".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
        ++i;
    }
    // Text that ends in a break gets no extra empty line, and empty text leaves the list empty.
    if (start < text.size()) Add(text.substr(start));
}

bool TStringList::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    // Only a hard read error fails; an empty file loads as an empty list.
    if (in.bad()) return false;
    SetText(all.str());
    return true;
}

bool TStringList::SaveToFile(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << Text();
    return bool(out);
}

std::string TStringList::Text() const {
    std::string out;
    for (const std::string& s : FItems) {
        out += s;
        // Every line ends with LF, the last one too, so lines loaded with CR LF are saved with LF
        // only.
        out += '\n';
    }
    return out;
}

// ---- registration ----

static std::vector<TRegisteredPage>& Pages() {
    // A function-local static is built on first use, so registrations made from other static
    // initializers still find it.
    static std::vector<TRegisteredPage> pages;
    return pages;
}

void RegisterComponents(const std::string& page, const std::vector<std::string>& classNames) {
    for (TRegisteredPage& p : Pages())
        if (p.Page == page) {
            // Page names match exactly, and class names are appended without checking for
            // duplicates.
            p.Classes.insert(p.Classes.end(), classNames.begin(), classNames.end());
            return;
        }
    Pages().push_back(TRegisteredPage{page, classNames});
}

const std::vector<TRegisteredPage>& RegisteredComponents() {
    return Pages();
}
