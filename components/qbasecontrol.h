// The base of the skinned windowless controls, the plain painted button, the colour-key copy
// binding and the designer registration.
#pragma once
#include <string>

#include "platform/ui/uicontrols.h"

class QBaseControl : public TGraphicControl {
  public:
    explicit QBaseControl(TComponent* AOwner);
    ~QBaseControl() override = default;
    const char* ClassName() const override { return "QBaseControl"; }

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool v);
    std::string Caption() const override { return FCaption; }
    // A new text is stored and, on a visible control, repainted; an equal text changes nothing.
    void SetCaption(const std::string& s) override;
    // A double click acts as one more click; no double-click event is fired.
    void DblClick() override;
    virtual void DoClick(bool& Handled) = 0;

  private:
    bool FTransparent = false;
    std::string FCaption;
};

// A button that draws nothing itself: OnPaint does, and the mouse entering and leaving it
// are reported.
class TPaintButton : public QBaseControl {
  public:
    explicit TPaintButton(TComponent* AOwner) : QBaseControl(AOwner) {}
    const char* ClassName() const override { return "TPaintButton"; }

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnPaint;
    int32_t MoreTag = 0;

    void Paint() override;
    void DoClick(bool& Handled) override {}
    void Dispatch(TMessage& Message) override;

  protected:
    void DoMouseEnter();
    void DoMouseLeave();
};

// The colour-key copy the skinned controls use when Transparent is set; null when unavailable,
// then they copy opaquely.
using TTransparentBltProc = bool (*)(TCanvas& dest, int x, int y, int w, int h, TCanvas& src,
                                     int sx, int sy, int sw, int sh, TColor transparent);
extern TTransparentBltProc TransparentBltProc;
// Binds TransparentBltProc once for the process; every QBaseControl constructor calls it.
void LoadTransparentBlt();
// How many times the binding was attempted (at most once a process).
int TransparentBltBindAttempts();

// Puts the library's component classes on the designer's "QControl" page.
void Register();
