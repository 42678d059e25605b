// The list view: columns and rows held by the model; a backend shows only the rows in sight.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/uicontrols.h"

struct TListColumn {
    std::string Caption;
    int Width = 50;
};

class TListViewPeer : public TWinPeer {
  public:
    virtual void ColumnsChanged() = 0;
};

class TListView : public TNativeControl {
  public:
    explicit TListView(TComponent* AOwner) : TNativeControl(AOwner) { SetColor(clWindow); }
    const char* ClassName() const override { return "TListView"; }
    const char* PeerKind() const override { return "ListView"; }
    std::vector<TListColumn> Columns;
    void ColumnsChanged() {
        if (auto* p = PeerAs<TListViewPeer>()) p->ColumnsChanged();
    }
};
