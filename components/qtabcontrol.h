// The skinned tab strip: overlapping tab images from shared skin sheets, hover tracking,
// selection on any mouse press with a veto, the hovered tab's text as hint; the owner draws
// the captions through OnDrawTab.
#pragma once
#include <functional>
#include <memory>

#include "components/qbasecontrol.h"

using TTabChangingEvent = std::function<void(TObject* Sender, int NewIndex, bool& Allow)>;
using TDrawTabEvent =
    std::function<void(TObject* Sender, TCanvas& ACanvas, int Index, const TRect& ARect)>;

class QTabControl : public QBaseControl {
  public:
    explicit QTabControl(TComponent* AOwner);
    const char* ClassName() const override { return "QTabControl"; }

    // The tab texts. Read them freely; replace them with SetTabs.
    const TStringList& Tabs() const { return FTabs; }
    // Replaces the items (null: none); no tab left sets TabIndex to -1.
    void SetTabs(const TStringList* list);
    // Sets the text of one tab (the language component uses it).
    void SetTabText(int index, const std::string& text);
    int TabIndex() const { return FTabIndex; }
    void SetTabIndex(int index);

    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;
    TDrawTabEvent OnDrawTab;
    int MouseInControl = -1;
    TColor TransparentColor = 255;
    bool Vertical = true;
    int TabIndent = 16;
    int HintTime = 2;

    // The tab under a point, or -1.
    int TabAtPos(int X, int Y) const;
    // Where tab `index` lies in the control.
    TRect TabRect(int index) const;
    // The length along the strip that shows every tab whole.
    int StripLength() const;

    void Loaded() override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // The next or previous tab, chosen as a click would choose it.
    bool SwitchPage(int delta) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void Dispatch(TMessage& Message) override;
    void DoClick(bool& Handled) override {}

  private:
    void DrawTabImage(TCanvas& dest, const TRect& r, int image);
    TStringList FTabs;
    int FTabIndex = -1;
    std::unique_ptr<TBitmap> FBuffer;
};
