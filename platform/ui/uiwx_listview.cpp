// List views: a native report list with the model's columns.
#include <wx/listctrl.h>

#include "platform/ui/uilistview.h"
#include "platform/ui/uiwxpeer.h"

namespace {

// Shows a TListView as a wx report-mode list that carries only the model's columns.
class WxListViewPeer : public WxWindowPeer<TListViewPeer> {
  public:
    WxListViewPeer(TListView* model, wxWindow* parent) : WxWindowPeer(model), view_(model) {
        list_ = new wxListCtrl(parent, wxID_ANY, Pos(model), Size(model), wxLC_REPORT);
        Attach(list_);
        // Called after Attach so the first columns appear at creation.
        ColumnsChanged();
    }
    // Rebuilds every column in model order on each call, so renamed or removed columns never
    // linger.
    void ColumnsChanged() override {
        list_->DeleteAllColumns();
        for (size_t i = 0; i < view_->Columns.size(); ++i)
            list_->InsertColumn(long(i), ToWx(view_->Columns[i].Caption), wxLIST_FORMAT_LEFT,
                                view_->Columns[i].Width);
    }

  private:
    TListView* view_;
    wxListCtrl* list_;
};

}  // namespace

void RegisterWxListViewPeer(TWxPeerRegistry& r) {
    r.Add("ListView", &MakeWxPeer<WxListViewPeer, TListView>);
}
