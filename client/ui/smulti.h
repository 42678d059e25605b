// Choosing which of several found links become jobs.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/ui/uiforms.h"
#include "platform/ui/uilistview.h"
#include "platform/ui/uistdctrls.h"
#include "toolkit/stllist.h"

class TfrmAddMulti : public TForm {
  public:
    explicit TfrmAddMulti(TComponent* AOwner);
    const char* ClassName() const override { return "TfrmAddMulti"; }

    TLabel* Label1;
    TListView* lvUrls;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;
    TButton* Button4;
    TButton* Button5;

    // The column the rows were last sorted by; kept between uses of the form.
    int32_t SortColumn = 0;

    void FormCreate(TObject* Sender);
    // Select All, Deselect All and Invert: every row's check mark.
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void Button5Click(TObject* Sender);
    // A header click sorts the rows by that column, ascending.
    void lvUrlsColumnClick(TObject* Sender, TListColumn* Column);
    void lvUrlsCompare(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare);
};

// The kept form, made on first use; null before.
extern TfrmAddMulti* frmAddMulti;

// The form to use: the kept one, or, while that one is open, a new one of its own (the open one
// comes to the front).
TfrmAddMulti* GetAddMultiForm();

// Offers the links of `list`, read three texts at a time (comment, refer, URL; a last group of
// one or two is ignored), each as an unchecked row. On OK every checked row becomes a job, first
// to last, and the result is true also when none was checked; otherwise nothing is added.
bool ShowAddMultiDialog(QStringList& list);
// How a checked row becomes a job: the main window's adding road (source, comment, referrer),
// installed while the window lives; without it nothing is added.
using TAddJobRoad =
    std::function<void(const QString& source, const QString& comment, const QString& refer)>;
void SetAddMultiJobRoad(TAddJobRoad road);
