#include "platform/ui/uilayout.h"

#include <algorithm>
#include <climits>

#include "platform/ui/uiforms.h"
#include "platform/ui/uistdctrls.h"

namespace {

// The gap kept between a widened control and the next one on its line, and a form's margin.
constexpr int kGap = 4;

bool Placed(TControl* c) {
    return c->Visible() && c->Align == alNone;
}

bool Wraps(TControl* c) {
    auto* label = dynamic_cast<TCustomLabel*>(c);
    return label && (label->Alignment & DT_WORDBREAK);
}

// The height a windowed control is drawn at: the toolkit's natural one when that is taller.
int DrawnHeight(TControl* c) {
    return std::max(c->Height(), c->NaturalSize().cy);
}

bool SameLine(int top, int height, TControl* b) {
    return b->Top() < top + height && b->Top() + DrawnHeight(b) > top;
}

std::string PathOf(TControl* c) {
    std::string path = c->Name.empty() ? std::string("<") + c->ClassName() + ">" : c->Name;
    for (TWinControl* p = c->Parent(); p; p = p->Parent())
        path = (p->Name.empty() ? std::string("<") + p->ClassName() + ">" : p->Name) + "." + path;
    return path;
}

std::string SizeText(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// The client width children of `parent` may use.
int Room(TWinControl* parent) {
    return parent->Width();
}

// Where a control on the line (top, height) from `l` must end: before the next control to its
// right, else at its parent's edge (a form grows instead).
int RightLimit(TWinControl* parent, TControl* c, int l, int t, int h) {
    int limit = Room(parent);
    bool bySibling = false;
    for (int j = 0; j < parent->ControlCount(); ++j) {
        TControl* s = parent->Controls(j);
        if (s == c || !Placed(s) || s->Left() <= l) continue;
        if (SameLine(t, h, s) && s->Left() - kGap < limit) {
            limit = s->Left() - kGap;
            bySibling = true;
        }
    }
    if (!bySibling && dynamic_cast<TCustomForm*>(parent)) limit = INT_MAX / 2;
    return limit;
}

// A label of a fixed size with room for two lines or more holds a long text: it wraps within
// its width instead of widening its form to the length of one line.
void WrapLongText(TControl* c, TSize& natural) {
    auto* label = dynamic_cast<TCustomLabel*>(c);
    if (!label || label->AutoSize || Wraps(c) || natural.cx <= c->Width() || natural.cy <= 0 ||
        c->Height() < 2 * natural.cy)
        return;
    label->Alignment |= DT_WORDBREAK;
    natural = c->NaturalSize();
}

void FitChildren(TWinControl* parent, int& formRight, int& formBottom) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* w = dynamic_cast<TWinControl*>(c); w && !dynamic_cast<TCustomForm*>(w))
            FitChildren(w, formRight, formBottom);
        if (!Placed(c) || !BearsText(c)) continue;
        TSize natural = c->NaturalSize();
        WrapLongText(c, natural);
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        auto* label = dynamic_cast<TCustomLabel*>(c);
        bool right = label && (label->Alignment & DT_RIGHT);
        if (!Wraps(c) && natural.cx > w) {
            if (right) {
                // A right-aligned label grows to its left, up to the control before it.
                int limit = 0;
                for (int j = 0; j < parent->ControlCount(); ++j) {
                    TControl* s = parent->Controls(j);
                    if (s == c || !Placed(s) || s->Left() + s->Width() > l) continue;
                    if (SameLine(t, std::max(h, natural.cy), s))
                        limit = std::max(limit, s->Left() + s->Width() + kGap);
                }
                int nl = std::max(limit, l + w - natural.cx);
                w += l - nl;
                l = nl;
            } else {
                int limit = RightLimit(parent, c, l, t, std::max(h, natural.cy));
                w = std::max(w, std::min(natural.cx, limit - l));
            }
        } else if (!Wraps(c) && !right && natural.cx > 0 && w > natural.cx) {
            // Room beyond the text that runs into the next control is given back.
            int limit = RightLimit(parent, c, l, t, std::max(h, natural.cy));
            if (l + w > limit) w = std::max(natural.cx, limit - l);
        }
        if (natural.cy > h) h = natural.cy;
        if (label && !Wraps(c)) {
            // A label beside a field sits on the field's line: the field after it, else (a
            // unit after its number) the one just before it.
            TControl* field = nullptr;
            TControl* before = nullptr;
            for (int j = 0; j < parent->ControlCount(); ++j) {
                auto* s = dynamic_cast<TWinControl*>(parent->Controls(j));
                if (!s || !Placed(s) || BearsText(s)) continue;
                if (!SameLine(c->Top(), c->Height(), s)) continue;
                if (s->Left() >= c->Left() + c->Width() - kGap) {
                    if (!field || s->Left() < field->Left()) field = s;
                } else if (s->Left() + s->Width() <= c->Left() + kGap) {
                    if (!before || s->Left() > before->Left()) before = s;
                }
            }
            if (!field) field = before;
            if (field) t = field->Top() + (DrawnHeight(field) - h) / 2;
        }
        if (l != c->Left() || t != c->Top() || w != c->Width() || h != c->Height())
            c->SetBounds(l, t, w, h);
        if (dynamic_cast<TCustomForm*>(parent)) {
            formRight = std::max(formRight, l + w + kGap);
            formBottom = std::max(formBottom, t + h);
        }
    }
}

// A status bar's panels as shown: each text whole within its field, each field inside the bar.
void CollectPanelFaults(TStatusBar* bar, std::vector<std::string>& faults) {
    auto* peer = bar->PeerAs<TStatusBarPeer>();
    if (!peer) return;
    for (int i = 0; i < bar->Panels.Count(); ++i) {
        TRect r = peer->ShownPanelRect(i);
        int need = peer->PanelTextWidth(i);
        if (r.IsEmpty() && need == 0) continue;
        if (r.Width() < need || r.Left < 0 || r.Right > bar->Width())
            faults.push_back(PathOf(bar) + " panel " + std::to_string(i) + " clipped: text " +
                             std::to_string(need) + " in " + std::to_string(r.Left) + ".." +
                             std::to_string(r.Right) + " of " + std::to_string(bar->Width()) +
                             " \"" + bar->Panels[i]->Text() + "\"");
    }
}

void CollectFaults(TWinControl* parent, std::vector<std::string>& faults) {
    if (auto* bar = dynamic_cast<TStatusBar*>(parent)) CollectPanelFaults(bar, faults);
    std::vector<TControl*> placed;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible()) continue;
        if (auto* w = dynamic_cast<TWinControl*>(c); w && !dynamic_cast<TCustomForm*>(w))
            CollectFaults(w, faults);
        if (c->Align != alNone) continue;
        // A bevel frames the controls inside it.
        if (std::string(c->ClassName()) != "TBevel") placed.push_back(c);
        int h = DrawnHeight(c);
        if (BearsText(c)) {
            TSize n = c->NaturalSize();
            if ((!Wraps(c) && n.cx > c->Width()) || n.cy > h)
                faults.push_back(PathOf(c) + " clipped: natural " + SizeText(n.cx, n.cy) +
                                 " > given " + SizeText(c->Width(), h));
        }
        // A page is placed by its page control, not by its bounds.
        bool page = dynamic_cast<TTabSheet*>(c) || dynamic_cast<TPage*>(c);
        if (!page && (c->Left() < 0 || c->Top() < 0 || c->Left() + c->Width() > parent->Width() ||
                      c->Top() + h > parent->Height()))
            faults.push_back(PathOf(c) + " outside " + PathOf(parent) + ": " +
                             std::to_string(c->Left()) + "," + std::to_string(c->Top()) + " " +
                             SizeText(c->Width(), h) + " in " +
                             SizeText(parent->Width(), parent->Height()));
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            TControl *a = placed[i], *b = placed[j];
            TRect ra = Bounds(a->Left(), a->Top(), a->Width(), DrawnHeight(a));
            TRect rb = Bounds(b->Left(), b->Top(), b->Width(), DrawnHeight(b));
            if (!IntersectRect(ra, rb).IsEmpty())
                faults.push_back(PathOf(a) + " overlaps " + b->Name);
        }
}

}  // namespace

bool BearsText(TControl* c) {
    if (c->Caption().empty()) return false;
    return dynamic_cast<TCustomLabel*>(c) || dynamic_cast<TButton*>(c) ||
           dynamic_cast<TCheckBox*>(c) || dynamic_cast<TRadioButton*>(c) ||
           dynamic_cast<TStaticText*>(c);
}

void FitToText(TWinControl* root) {
    int formRight = 0, formBottom = 0;
    FitChildren(root, formRight, formBottom);
    // A text that grew past the form's bottom (a strip one line high, in a taller font) makes
    // the form taller.
    if (dynamic_cast<TCustomForm*>(root) &&
        (formRight > root->Width() || formBottom > root->Height()))
        root->SetBounds(root->Left(), root->Top(), std::max(formRight, root->Width()),
                        std::max(formBottom, root->Height()));
}

std::vector<std::string> LayoutFaults(TWinControl* root) {
    std::vector<std::string> faults;
    CollectFaults(root, faults);
    return faults;
}
